/*
 * Shows a transient toast. showMsg finds a visible app window, creates a WFHudView as its child
 * and calls showAlert. showAlert centres the toast over the key window and runs two parallel
 * keyframe animations on the toastOpacity and toastScale properties, then the widget deletes
 * itself when they finish. paintEvent draws the panel and the wrapped message using the current
 * opacity and scale, so the animations change only those two values and painting follows them.
 */
#include "communication/ui/WFHudView.h"

#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

WFHudView::WFHudView(const QString &msg, QWidget *parent) : QWidget(parent), m_msg(msg)
{
    setObjectName(QStringLiteral("hudView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_msgFont.setPixelSize(14);
    resize(160, 50);
    const QSize size = getSizeFromString(msg);
    // The label is centred across the 160-point width. Text taller than 32 points starts at y 8,
    // otherwise at y 18. For example, text measured at 60 × 17 gives (50, 18, 60, 17).
    m_labelFrame = QRect((160 - size.width()) / 2, size.height() > 32 ? 8 : 18, size.width(), size.height());
}

WFHudView::~WFHudView() = default;

QSize WFHudView::getSizeFromString(const QString &text) const
{
    return QFontMetrics(m_msgFont).boundingRect(QRect(0, 0, 160, 2000), Qt::TextWordWrap, text).size();
}

QWidget *WFHudView::getUnhiddenFrontWindowOfApplication()
{
    AppWindow *window = AppWindow::current();
    return window && window->isVisible() && window->height() > 50 ? window : nullptr;
}

QWidget *WFHudView::getWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return AppWindow::current();
}

WFHudView *WFHudView::showMsg(const QString &msg, QWidget *)
{
    QWidget *window = getUnhiddenFrontWindowOfApplication();
    // With no suitable window, no toast is made and null is returned, so callers must accept null.
    if (!window)
        return nullptr;
    auto *toast = new WFHudView(msg, window);
    toast->showAlert();
    return toast;
}

void WFHudView::showAlert()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // Opacity is set to zero before show(), so nothing is visible until the animation starts.
    setToastOpacity(0);
    // Centred on the key window, in the coordinates of the window it is in.
    QWidget *key = getWindow();
    QPoint centre = window->rect().center();
    if (key && key != window && key->isVisible())
        centre = window->mapFromGlobal(key->mapToGlobal(key->rect().center()));
    move(centre - rect().center());
    show();
    raise();

    auto *group = new QParallelAnimationGroup(this);
    // The keyframes fall at fractions 0, 0.08, 0.92 and 1 of the total. Opacity rises from 0.2 to
    // 0.92 in the first 8%, holds, then falls to 0.1 in the last 8%. When finished fires, opacity
    // drops to 0.
    group->addAnimation(keyframes("toastOpacity", {0.2, 0.92, 0.92, 0.1}, {0, 0.08, 0.92, 1}));
    // Scale goes from m_animationTopScale (1.2) down to 1, holds, and then returns to 1.2, over
    // the same fractions as the opacity.
    group->addAnimation(keyframes("toastScale", {m_animationTopScale, 1, 1, m_animationTopScale}, {0, 0.085, 0.92, 1}));
    connect(group, &QAbstractAnimation::finished, this, [this] {
        setToastOpacity(0);
        deleteLater();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Three segments between four key values: easing in, linear, easing out.
QAbstractAnimation *WFHudView::keyframes(const QByteArray &property, const QList<qreal> &values,
                                         const QList<qreal> &times)
{
    // Both lists need at least four entries. With a total of 1200 ms, the opacity steps last 96,
    // 1008 and 96 ms. The max with 1 keeps every step at least 1 ms long.
    const int total = Dispatch::scaled(int(m_totalDuration * 1000));
    const QEasingCurve curves[] = {QEasingCurve::InQuad, QEasingCurve::Linear, QEasingCurve::OutQuad};
    auto *sequence = new QSequentialAnimationGroup;
    for (int i = 0; i < 3; ++i) {
        // Each step animates a property of this widget. The sequence gets no parent here, and the
        // parallel group takes it over in addAnimation.
        auto *step = new QPropertyAnimation(this, property);
        step->setStartValue(values.at(i));
        step->setEndValue(values.at(i + 1));
        step->setDuration(std::max(1, int(total * (times.at(i + 1) - times.at(i)))));
        step->setEasingCurve(curves[i]);
        sequence->addAnimation(step);
    }
    return sequence;
}

void WFHudView::setToastOpacity(qreal opacity)
{
    m_opacity = opacity;
    // Each animated value schedules a repaint, which is how the panel follows the animation.
    update();
}

void WFHudView::setToastScale(qreal scale)
{
    m_scale = scale;
    update();
}

void WFHudView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    // Translating to the centre and back makes the scaling grow and shrink around the panel's
    // middle, not its corner.
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 204));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setPen(Qt::white);
    p.setFont(m_msgFont);
    p.drawText(m_labelFrame, Qt::AlignCenter | Qt::TextWordWrap, m_msg);
}
