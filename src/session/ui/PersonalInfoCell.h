#pragma once
#include <QWidget>

class QLabel;

// One row of the personal-information table in the value-1 layout: the
// title at the left, the detail text or an accessory view at the right.
// A tap anywhere on the row emits clicked().
class PersonalInfoCell : public QWidget
{
    Q_OBJECT
public:
    explicit PersonalInfoCell(QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_title; }
    QLabel *detailTextLabel() const { return m_detail; }
    // Takes the view; it replaces the detail text at the right end.
    void setAccessoryView(QWidget *view);
    QWidget *accessoryView() const { return m_accessory; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    QLabel *m_title;
    QLabel *m_detail;
    QWidget *m_accessory = nullptr;
    bool m_pressed = false;
};
