#pragma once
#include <QFont>
#include <QPointer>
#include <QWidget>

class QAbstractAnimation;

// A short message in white on a dark rounded panel in the middle of the
// app's window ("复制成功" after a copy): 160 × 50 points, fading and
// shrinking in, then fading and growing out, in 1.2 seconds, after which it
// removes itself. It lets touches through.
class WFHudView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal toastOpacity READ toastOpacity WRITE setToastOpacity)
    Q_PROPERTY(qreal toastScale READ toastScale WRITE setToastScale)
public:
    explicit WFHudView(const QString &msg, QWidget *parent = nullptr);
    ~WFHudView() override;

    // Shows a toast in the front-most app window; null when there is none.
    // (`view` is not consulted.)
    static WFHudView *showMsg(const QString &msg, QWidget *view);
    // Plays the toast in its window.
    void showAlert();

    // The front-most visible app window taller than 50 points, or null.
    static QWidget *getUnhiddenFrontWindowOfApplication();
    // The active window, else the first app window.
    static QWidget *getWindow();
    // The size of a text in the message font within 160 × 2000 points,
    // broken at words.
    QSize getSizeFromString(const QString &text) const;

    QString msg() const { return m_msg; }
    QFont msgFont() const { return m_msgFont; }
    float animationTopScale() const { return m_animationTopScale; }
    float totalDuration() const { return m_totalDuration; }
    // Where the message stands within the toast.
    QRect labelFrame() const { return m_labelFrame; }

    qreal toastOpacity() const { return m_opacity; }
    void setToastOpacity(qreal opacity);
    qreal toastScale() const { return m_scale; }
    void setToastScale(qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractAnimation *keyframes(const QByteArray &property, const QList<qreal> &values, const QList<qreal> &times);

    QString m_msg;
    QFont m_msgFont;
    float m_animationTopScale = 1.2f;
    float m_totalDuration = 1.2f;
    QRect m_labelFrame;
    qreal m_opacity = 0;
    qreal m_scale = 1;
};
