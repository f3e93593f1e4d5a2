/*
 * Runs the comment bar's life: the constructor makes a veil in the host, parents the bar above it,
 * sizes it and builds its children, then shows it focused and lifted. The bar keeps its unlifted
 * rectangle in m_frame and its rise over the keyboard in m_lift, and applyGeometry combines the
 * two, so the text's height animation and the keyboard's lift animation never overwrite each
 * other. Keyboard notices only record the keyboard's height and duration and arm
 * m_autoResizeOnKeyboardVisibilityChanged, while the text view's focus changes, watched through
 * the event filter, start and drop the lift. A send or a tap on the veil runs disappear once, and
 * the delegate hears of it last.
 */
#include "communication/ui/YMReplyInputView.h"

#include "communication/HXReplyInputView.h"
#include "communication/ui/CircleImages.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/Keyboard.h"
#include "core/ui/Common.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr int kLineAnimationMs = 100;
constexpr int kReturnDelayMs = 100;

// Falls back from the app's configured screen size to the host's height, and to 568 only when
// there is no host either.
int screenHeight(const QWidget *host)
{
    const QSize screen = AppSettings::instance().size;
    return screen.isValid() ? screen.height() : (host ? host->height() : 568);
}

} // namespace

// The veil is parented to the host, not to the bar, so it would outlive the bar; the destructor
// deletes it. Created before the bar joins the host, it is the earlier sibling and so lies below.
YMReplyInputView::YMReplyInputView(const QRect &frame, QWidget *aboveView) : m_frame(frame)
{
    setObjectName(QStringLiteral("replyInputView"));
    // The veil first, so that the bar lies above it.
    auto *veil = new QWidget(aboveView);
    veil->setObjectName(QStringLiteral("replyInputVeil"));
    veil->setAttribute(Qt::WA_StyledBackground);
    veil->setStyleSheet(QStringLiteral("#replyInputVeil { background: black; }"));
    veil->setGeometry(0, 0, frame.width(), screenHeight(aboveView));
    veil->installEventFilter(this);
    veil->hide();
    m_tapView = veil;
    if (aboveView)
        setParent(aboveView);
    // The bar takes its size before composeView, whose children are sized from width() and
    // height().
    applyGeometry();
    composeView();
}

YMReplyInputView::~YMReplyInputView()
{
    // Drops the keyboard connections before the members they call are destroyed.
    listenForKeyboardNotifications(false);
    delete m_tapView.data();
}

void YMReplyInputView::composeView()
{
    CircleImages::registerImages();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_inputBackgroundView = new QWidget(this);
    m_inputBackgroundView->setObjectName(QStringLiteral("inputBackgroundView"));
    m_inputBackgroundView->setGeometry(0, 0, width(), height());

    m_topRule = new QWidget(this);
    m_topRule->setObjectName(QStringLiteral("topRule"));
    m_topRule->setAttribute(Qt::WA_StyledBackground);
    m_topRule->setStyleSheet(QStringLiteral("background: rgb(227, 227, 229);"));

    // The rounded frame behind the text.
    m_textViewBackgroundView = new QWidget(this);
    m_textViewBackgroundView->setObjectName(QStringLiteral("textViewBackgroundView"));
    m_textViewBackgroundView->setAttribute(Qt::WA_StyledBackground);
    m_textViewBackgroundView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_textViewBackgroundView->setStyleSheet(QStringLiteral(
        "#textViewBackgroundView { background: white; border: 1px solid rgb(200, 200, 204); border-radius: 5px; }"));

    m_textView = new QPlainTextEdit(this);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFont(Common::pixelFont(15));
    m_textView->setFrameShape(QFrame::NoFrame);
    // Text lines start 8 points in from either side, as the measure assumes,
    // and three lines fit the tallest bar.
    m_textView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 0px 6px; }"));
    m_textView->document()->setDocumentMargin(2);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->setTabChangesFocus(true);
    m_textView->installEventFilter(this);
    connect(m_textView, &QPlainTextEdit::textChanged, this, &YMReplyInputView::textViewDidChange);
    // Width 100 holds only until layoutSubviews below; the height 26 is the 44-point bar less its
    // 8 points above and 10 below the text.
    m_textView->setGeometry(5, topGap, 100, inputHeightWithShadow - 18);
    // Runs before the placeholder exists, which is fine because placeInside touches only the
    // background, the text view and its frame. It snaps the bar to the one-line height with its
    // bottom edge kept: a frame at y 500 and 50 tall becomes y 506 and 44 tall.
    adjustTextInputHeightForText(QString(), false);

    m_lblPlaceholder = new QLabel(QStringLiteral("评论..."), this);
    m_lblPlaceholder->setObjectName(QStringLiteral("lblPlaceholder"));
    m_lblPlaceholder->setFont(Common::pixelFont(15));
    m_lblPlaceholder->setStyleSheet(QStringLiteral("color: lightgray; background: transparent;"));
    m_lblPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_sendButton = new QPushButton(QStringLiteral("发表"), this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setFont(Common::pixelFont(15));
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    m_sendButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border-image: url(:/images/button_send_comment.png) 0 3 0 3 stretch; }"));
    connect(m_sendButton, &QPushButton::clicked, this, &YMReplyInputView::sendButtonPressed);

    // Back to front: background, frame, text, placeholder, button.
    m_inputBackgroundView->lower();
    m_topRule->raise();
    m_textViewBackgroundView->raise();
    m_textView->raise();
    m_lblPlaceholder->raise();
    m_sendButton->raise();
    layoutSubviews();
    showCommentView();
}

void YMReplyInputView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void YMReplyInputView::layoutSubviews()
{
    // A resize can arrive before composeView has made the children; layout waits for them.
    if (!m_textView)
        return;
    const int W = width();
    m_topRule->setGeometry(0, 0, W, 1);
    // The text takes all but 75 points and the button sits 10 in from the right: at width 320 the
    // text spans 5 to 250 and the button 255 to 310. Both keep the text view's current top and
    // height, which placeInside owns.
    m_textView->setGeometry(5, m_textView->y(), W - 75, m_textView->height());
    // The rounded frame reaches 3 points below the text.
    m_textViewBackgroundView->setGeometry(m_textView->geometry().adjusted(0, 0, 0, 3));
    m_lblPlaceholder->setGeometry(8, topGap + 2, 230, 20);
    m_sendButton->setGeometry(W - 65, m_textView->y(), 55, 27);
}

int YMReplyInputView::heightForText(const QString &text) const
{
    const QFont font = m_textView->font();
    const int unbounded = int(HXReplyInputView::sizeForFont(text, font).height());
    // Width less 16 is the 6-point padding plus the 2-point document margin on each side.
    const QSizeF bound(m_textView->width() - 16, 170);
    const int bounded = int(HXReplyInputView::sizeForFont(text, font, bound).height());
    // For example, a wrapped height of 36 gives 60, and 60 would give 84, which the cap turns into
    // 78.
    const int h = bounded == unbounded ? inputHeightWithShadow : bounded + 24;
    return std::min(h, maxHeight);
}

void YMReplyInputView::placeInside()
{
    m_inputBackgroundView->setGeometry(0, 0, m_frame.width(), m_frame.height());
    // The text fills the bar but for 8 above and 10 below: 44 gives 26 and 78 gives 60.
    m_textView->setGeometry(m_textView->x(), topGap, m_textView->width(), m_frame.height() - 18);
    m_textViewBackgroundView->setGeometry(m_textView->geometry().adjusted(0, 0, 0, 3));
}

void YMReplyInputView::adjustTextInputHeightForText(const QString &text, bool animated)
{
    const int H = heightForText(text);
    // Grows and shrinks upwards: the bottom edge stays.
    const QRect target(m_frame.x(), m_frame.y() - (H - m_frame.height()), m_frame.width(), H);
    // Stops a running height animation so that two cannot fight over m_frame. Every rectangle it
    // passed through shares the same bottom edge, so a target computed from a frame it left
    // half-way still keeps that edge.
    if (m_heightAnimation)
        m_heightAnimation->stop();
    // No animation is made when the height would not change.
    if (!animated || target == m_frame) {
        m_frame = target;
        applyGeometry();
        placeInside();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(Dispatch::scaled(kLineAnimationMs));
    animation->setStartValue(m_frame);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_frame = value.toRect();
        applyGeometry();
        placeInside();
    });
    m_heightAnimation = animation;
    // DeleteWhenStopped together with the QPointer clears m_heightAnimation once the animation
    // ends or is stopped.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void YMReplyInputView::fitText()
{
    adjustTextInputHeightForText(m_textView->toPlainText(), true);
}

void YMReplyInputView::applyGeometry()
{
    // Rounds the lift to whole points and moves only the shown geometry; m_frame keeps the
    // unlifted rectangle.
    setGeometry(m_frame.translated(0, -int(std::lround(m_lift))));
}

void YMReplyInputView::animateLift(double to)
{
    if (m_liftAnimation)
        m_liftAnimation->stop();
    auto *animation = new QVariantAnimation(this);
    // The keyboard's duration is stored in seconds: the default 0.4 gives 400 ms before Dispatch
    // scales it.
    animation->setDuration(Dispatch::scaled(int(std::lround(m_keyboardAnimationDuration * 1000))));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Starts from the current lift, so a reversal half-way runs on from where the bar is.
    animation->setStartValue(m_lift);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_lift = value.toDouble();
        applyGeometry();
    });
    m_liftAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void YMReplyInputView::beganEditing()
{
    // Lift and refit happen only while the flag is armed, by a keyboard notice or by
    // showCommentView.
    if (!m_autoResizeOnKeyboardVisibilityChanged)
        return;
    animateLift(m_keyboardHeight);
    fitText();
}

void YMReplyInputView::endedEditing()
{
    if (m_autoResizeOnKeyboardVisibilityChanged) {
        animateLift(0);
        fitText();
    }
    // The placeholder comes back only for an empty text, whatever the flag.
    m_lblPlaceholder->setHidden(!m_textView->toPlainText().isEmpty());
}

void YMReplyInputView::listenForKeyboardNotifications(bool listen)
{
    // Old connections go first, so that repeated parent changes never connect twice.
    for (const QMetaObject::Connection &c : std::as_const(m_keyboardConnections))
        disconnect(c);
    m_keyboardConnections.clear();
    if (!listen)
        return;
    Keyboard &keyboard = Keyboard::shared();
    m_keyboardConnections << connect(&keyboard, &Keyboard::keyboardWillShow, this, &YMReplyInputView::keyboardWillShow)
                          << connect(&keyboard, &Keyboard::keyboardWillHide, this, &YMReplyInputView::keyboardWillHide);
}

void YMReplyInputView::updateKeyboardProperties(const QRect &frameInWindow, int durationMs)
{
    // A negative duration or an invalid rectangle keeps the last values, which start at 0.4 s and
    // 216 points.
    if (durationMs >= 0)
        m_keyboardAnimationDuration = durationMs / 1000.0;
    if (frameInWindow.isValid())
        m_keyboardHeight = frameInWindow.height();
}

void YMReplyInputView::keyboardWillShow(const QRect &frameInWindow, int durationMs)
{
    m_autoResizeOnKeyboardVisibilityChanged = true;
    updateKeyboardProperties(frameInWindow, durationMs);
    // The stand-in keyboard has no separate "did show": it is there now.
    if (m_textView->hasFocus())
        beganEditing();
}

void YMReplyInputView::keyboardWillHide(const QRect &frameInWindow, int durationMs)
{
    // Only records the keyboard's values; the lift comes down on focus-out or in disappear, not
    // here.
    updateKeyboardProperties(frameInWindow, durationMs);
}

void YMReplyInputView::textViewDidChange()
{
    m_lblPlaceholder->setHidden(!m_textView->toPlainText().isEmpty());
    fitText();
}

bool YMReplyInputView::resignFirstResponder()
{
    // Checks the bar before its text view; with neither focused nothing changes. Clearing the text
    // view's focus reaches the event filter, which drops the lift and disarms the flag.
    QWidget *holder = hasFocus() ? static_cast<QWidget *>(this) : m_textView->hasFocus() ? m_textView : nullptr;
    if (!holder)
        return false;
    holder->clearFocus();
    return true;
}

void YMReplyInputView::sendButtonPressed()
{
    // After the bar has closed, nothing more is sent.
    if (m_closed)
        return;
    const QString text = m_textView->toPlainText();
    // An empty text neither sends nor closes the bar; text of spaces alone is sent.
    if (text.isEmpty())
        return;
    if (InputDelegate *d = delegate())
        d->YMReplyInputWithReply(text, m_replyTag);
    // The bar closes even when no delegate is left to take the text.
    disappear();
}

void YMReplyInputView::showCommentView()
{
    show();
    if (m_tapView) {
        // Alpha 153 of 255 dims the host to 60 % black while the bar is open.
        m_tapView->setStyleSheet(QStringLiteral("#replyInputVeil { background: rgba(0, 0, 0, 153); }"));
        m_tapView->show();
    }
    raise();
    // Armed before beganEditing, which would otherwise return without lifting.
    m_autoResizeOnKeyboardVisibilityChanged = true;
    m_textView->setFocus();
    beganEditing();
}

void YMReplyInputView::disappear()
{
    if (m_closed)
        return;
    // m_closed makes closing happen once, and showCommentView never clears it, so a closed bar
    // sends nothing again.
    m_closed = true;
    // Runs while the flag is still armed, so the lift animates back to 0.
    endedEditing();
    hide();
    if (m_tapView) {
        m_tapView->hide();
        m_tapView->setStyleSheet(QStringLiteral("#replyInputVeil { background: black; }"));
    }
    m_autoResizeOnKeyboardVisibilityChanged = false;
    // With the flag already off, the resulting focus-out only updates the placeholder.
    m_textView->clearFocus();
    // The delegate is told last, after the bar's own state is settled.
    if (InputDelegate *d = delegate())
        d->destorySelf();
}

bool YMReplyInputView::event(QEvent *event)
{
    // Keyboard notices are heard exactly while the bar is in a view.
    if (event->type() == QEvent::ParentChange)
        listenForKeyboardNotifications(parentWidget() != nullptr);
    return QWidget::event(event);
}

bool YMReplyInputView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tapView && event->type() == QEvent::MouseButtonRelease) {
        disappear();
        // The tap on the veil is consumed, so it never reaches the host below.
        return true;
    }
    if (watched == m_textView) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // The return key never enters a line break: it sends, a moment later.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Sending is put off by kReturnDelayMs; the key itself is consumed, so it never
                // reaches the text.
                Dispatch::after(
                    kReturnDelayMs, [this] { returnButtonPressed(); }, this);
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            beganEditing();
            break;
        case QEvent::FocusOut:
            endedEditing();
            // Disarmed after endedEditing, so a later focus-in lifts the bar only once a keyboard
            // notice or showCommentView arms it again.
            m_autoResizeOnKeyboardVisibilityChanged = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
