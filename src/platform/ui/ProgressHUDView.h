#pragma once
#include "ProgressHUD.h"

#include <QTimer>
#include <QWidget>

// The drawn progress overlay: a dark rounded box centred in the window with
// a spinner, a check mark, a cross or a progress ring above the text.
// Touches pass through it.
class ProgressHUDView : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressHUDView(QWidget *parent = nullptr);

    void display(ProgressHUD::Kind kind, const QString &text, float progress);
    ProgressHUD::Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    ProgressHUD::Kind m_kind = ProgressHUD::Kind::Hidden;
    QString m_text;
    float m_progress = 0;
    int m_angle = 0;
    QTimer m_spin;
};
