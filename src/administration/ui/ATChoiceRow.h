#pragma once
#include <QWidget>

class QLabel;

// One row of the attendance choosers: the text in black, shrinking to fit,
// and the 14 × 14 tick ("Btn_yes.png" / "Btn_no.png") at the right.
class ATChoiceRow : public QWidget
{
    Q_OBJECT
public:
    ATChoiceRow(const QString &text, bool ticked, const QSize &size, QWidget *parent = nullptr);

    void setTicked(bool ticked);
    bool isTicked() const { return m_ticked; }
    QString text() const;

private:
    QLabel *m_text;
    QLabel *m_tick;
    bool m_ticked = false;
};
