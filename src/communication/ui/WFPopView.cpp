/*
 * Runs the comment/like bar: two flat 60-point buttons, hidden at construction. showAtView
 * reparents the bar into the given view, starts it at zero width at the target's left edge and
 * animates its geometry leftwards to 120 points. The button titles appear only when that growth
 * finishes. dismiss animates the bar back to zero width and hides it, and followTarget shifts the
 * bar and any running animation when the target moves. m_shouldShowed gates both directions. A
 * button click dismisses the bar first and then passes the button's tag to the completion.
 */
#include "communication/ui/WFPopView.h"

#include "platform/Dispatch.h"
#include "platform/ui/InputGate.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

WFPopView *WFPopView::initailzerWFOperationView(QWidget *parent)
{
    return new WFPopView(QRect(), parent);
}

WFPopView::WFPopView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("operationView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame);
    // These accessors create the buttons on first call. Calling them here ensures both exist
    // before showAtView and dismiss use the members directly.
    replyButton();
    likeButton();
    hide();
}

WFPopView::~WFPopView() = default;

static QPushButton *makeButton(WFPopView *view, int tag, const char *name)
{
    auto *button = new QPushButton(view);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("tag", tag);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; }"));
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    // Tag 0 sits at x 0 and tag 1 at x 60, each the full bar height, which exactly fills the
    // 120-point bar.
    button->setGeometry(tag * 60, 0, 60, WFPopView::barHeight);
    QObject::connect(button, &QPushButton::clicked, view, [view, button] { view->operationDidClicked(button); });
    return button;
}

QPushButton *WFPopView::replyButton()
{
    if (!m_replyButton)
        m_replyButton = makeButton(this, 0, "replyButton");
    return m_replyButton;
}

QPushButton *WFPopView::likeButton()
{
    if (!m_likeButton)
        m_likeButton = makeButton(this, 1, "likeButton");
    return m_likeButton;
}

void WFPopView::animateTo(const QRect &frame, int ms, bool easeIn, std::function<void()> done)
{
    // The old animation was started with DeleteWhenStopped, so stopping it also deletes it, and
    // m_animation is then reassigned.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(Dispatch::scaled(ms));
    animation->setEasingCurve(easeIn ? QEasingCurve::InQuad : QEasingCurve::InOutQuad);
    animation->setStartValue(geometry());
    animation->setEndValue(frame);
    // A newer animation stops this one, and then `done` is not called.
    connect(animation, &QPropertyAnimation::finished, this, std::move(done));
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WFPopView::showAtView(QWidget *view, const QRect &rect, bool isFavour)
{
    // The target is stored even when the call returns early, so a later dismiss shrinks into the
    // latest rect.
    m_targetRect = rect;
    if (m_shouldShowed || !view)
        return;
    if (parentWidget() != view)
        setParent(view);
    setGeometry(rect.x(), rect.y() - 5, 0, barHeight);
    // The titles are cleared while the bar is narrow and restored only once it is fully grown.
    m_replyButton->setText(QString());
    m_likeButton->setText(QString());
    show();
    raise();
    m_shouldShowed = true;
    // The right edge stays at rect.x(). For example, a rect at (300, 40) grows from (300, 35, 0,
    // 34) to (180, 35, 120, 34).
    animateTo(QRect(rect.x() - barWidth, rect.y() - 5, barWidth, barHeight), showMs, true, [this, isFavour] {
        m_replyButton->setText(QStringLiteral("评论"));
        m_likeButton->setText(isFavour ? QStringLiteral("取消赞") : QStringLiteral("赞"));
    });
    InputGate::comesIn(this, m_animation);
}

void WFPopView::dismiss()
{
    if (!m_shouldShowed)
        return;
    // The flag is cleared first, so a second dismiss during the shrink returns early. A new
    // showAtView can start at once, and its animation stops the shrink before hide() runs.
    m_shouldShowed = false;
    InputGate::cameIn(this);
    m_replyButton->setText(QString());
    m_likeButton->setText(QString());
    animateTo(QRect(m_targetRect.x(), m_targetRect.y() - 5, 0, barHeight), dismissMs, false, [this] {
        // Out of sight; it stays a child of the view it was shown in.
        hide();
    });
}

void WFPopView::followTarget(const QRect &rect)
{
    if (!m_shouldShowed || rect == m_targetRect)
        return;
    // The shift is measured from the old target. For example, a move from (300, 40) to (300, 90)
    // shifts everything by (0, 50).
    const QPoint shift = rect.topLeft() - m_targetRect.topLeft();
    m_targetRect = rect;
    // Shifting both endpoints of a running animation makes it land at the new place instead of
    // pulling the bar back.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running) {
        m_animation->setStartValue(m_animation->startValue().toRect().translated(shift));
        m_animation->setEndValue(m_animation->endValue().toRect().translated(shift));
    }
    move(pos() + shift);
}

void WFPopView::operationDidClicked(QPushButton *sender)
{
    // The bar is dismissed before the completion runs, with m_shouldShowed already false, so the
    // completion may show it again.
    dismiss();
    if (m_completion)
        m_completion(sender->property("tag").toInt());
}

void WFPopView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, QColor(0, 0, 0, 204));
}
