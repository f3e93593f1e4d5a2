/*
 * Lays out one conversation entry in units of screen width. A time row shows only a centred time.
 * Other rows place the avatar and name on the right for a teacher and on the left for a child, and
 * size the white bubble button from its text, picture, voice symbol or video still. GetHeight
 * repeats the same measurements statically, so the table's row heights match what layoutEntry
 * draws. Files are found with the message's own student and class ids, and each video's playable
 * copy is requested once at a time on a single-worker queue. An event filter on the row and the
 * bubble feeds presses to a LongPress, and m_longPressed swallows the click that follows a long
 * press on the bubble.
 */
#include "marking/ui/ChartTableViewCell.h"

#include "core/CommonTools.h"
#include "core/JsonValue.h"
#include "core/StringHelper.h"
#include "core/ui/ImageBinding.h"
#include "marking/ConversationMedia.h"
#include "marking/MarkingFiles.h"
#include "marking/ui/ActivityIndicatorView.h"
#include "marking/ui/BubbleTextView.h"
#include "marking/ui/MarkingImages.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/LongPress.h"
#include "core/ui/Common.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QSet>

namespace {

// Read afresh on each call; every horizontal position in the layout derives from it.
double screenWidth()
{
    return AppSettings::instance().effectiveSize().width();
}

// Uses the message's own ids, unlike ChartCell, which uses the shared selection.
QString messageChildFolder(const ChartMessage &m)
{
    return StringHelper::getStuAsmDictrity(m.assignmentId, m.StuId, m.ClassId);
}

QString messageMarkingFolder(const ChartMessage &m)
{
    return StringHelper::getSaveZipFile(m.assignmentId, m.StuId, m.ClassId);
}

// Voice files are looked up by question id and resource index as well as content; all other types
// by content alone.
QString itemFile(const ChartMessage &m)
{
    if (m.contentType == ChartMessage::Voice)
        return MarkingFiles::findVoiceFile(messageChildFolder(m), messageMarkingFolder(m), m.content, m.questionId,
                                           m.resourceIndex);
    return MarkingFiles::findItemFile(messageChildFolder(m), messageMarkingFolder(m), m.content);
}

// The playable copies being made, so that a video is copied once at a time.
WorkQueue &copyQueue()
{
    static WorkQueue queue(1);
    return queue;
}

void requestPlayableCopy(const QString &video)
{
    // Only touched on the main thread: added here and removed through Dispatch::onMain, so a video
    // queued again while its copy runs is skipped.
    static QSet<QString> inFlight;
    const QString copy = MarkingFiles::playableCopyPath(video);
    // Nothing is queued when the copy path is the video itself, when the copy already exists, or
    // when one is pending.
    if (copy == video || QFileInfo::exists(copy) || inFlight.contains(video))
        return;
    inFlight.insert(video);
    copyQueue().async([video] {
        MarkingFiles::ensurePlayableCopy(video);
        Dispatch::onMain([video] { inFlight.remove(video); });
    });
}

const QColor kBackground(238, 238, 238);

} // namespace

double ChartTableViewCell::unit(bool pad)
{
    // For example, a 720 px phone screen gives 720 / 360 = 2.0, and a 1000 px pad screen gives
    // 1000 / 500 = 2.0.
    return screenWidth() / (pad ? 500.0 : 360.0);
}

QString ChartTableViewCell::timeText(const QString &secondsSince1970)
{
    // Unreadable text, and a time whose milliseconds do not fit 64 bits,
    // count as 0.
    bool ok = false;
    qint64 seconds = secondsSince1970.toLongLong(&ok);
    // For example, "abc" fails toLongLong and shows the epoch.
    if (!ok || !JsonValue::millisecondsOfWholeSeconds(seconds))
        seconds = 0;
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QString beijing = QStringLiteral("beijing");
    // The years are compared in the "beijing" zone. A time this year drops the year; otherwise it
    // gets a two-digit year prefix.
    const bool thisYear = CommonTools::getLocalTimeWithTimeFormat(QStringLiteral("yyyy"), beijing) ==
                          CommonTools::getTimeStringFrom(moment, QStringLiteral("yyyy"), beijing);
    return CommonTools::getTimeStringFrom(
        moment, thisYear ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("yy-MM-dd HH:mm"), beijing);
}

QString ChartTableViewCell::lengthText(double seconds)
{
    // A leading space, rounded to whole seconds: 7.4 gives " 7'".
    return QStringLiteral(" %1'").arg(QString::number(seconds, 'f', 0));
}

ChartTableViewCell::ChartTableViewCell(int style, const QString &reuseIdentifier, ChartTabelCellDelegate *delegate,
                                       QWidget *parent)
    : ChartTableViewCell(false, reuseIdentifier, delegate)
{
    // The style is ignored and the cell is always the phone layout. The parent is set after the
    // delegated constructor has built the cell without one.
    Q_UNUSED(style)
    if (parent)
        setParent(parent);
}

ChartTableViewCell *ChartTableViewCell::initForPadWithStyle(int style, const QString &reuseIdentifier,
                                                            ChartTabelCellDelegate *delegate)
{
    Q_UNUSED(style)
    return new ChartTableViewCell(true, reuseIdentifier, delegate);
}

ChartTableViewCell::ChartTableViewCell(bool pad, const QString &reuseIdentifier, ChartTabelCellDelegate *delegate)
    : TableViewCell(reuseIdentifier), m_pad(pad), m_s(unit(pad)), m_itemTime(new QLabel(this)),
      m_itemPic(new QLabel(this)), m_itemName(new QLabel(this)), m_contentBtn(new QPushButton(this)),
      m_text(new BubbleTextView(m_contentBtn)), m_pic(new QLabel(m_contentBtn)), m_audioTime(new QLabel(this)),
      m_indicator(new ActivityIndicatorView(this))
{
    MarkingImages::registerImages();
    m_delegate.set(delegate);
    // Names and texts come from the server and the children: never markup.
    for (QLabel *label : {m_itemTime, m_itemName, m_audioTime})
        label->setTextFormat(Qt::PlainText);

    m_itemTime->setObjectName(QStringLiteral("ItemTime"));
    m_itemTime->setFont(Common::pixelFont(pad ? 18 : 16));
    m_itemTime->setAlignment(Qt::AlignCenter);
    m_itemTime->setStyleSheet(QStringLiteral("QLabel { color: rgb(181, 181, 182); background: transparent; }"));
    m_itemTime->hide();

    m_itemPic->setObjectName(QStringLiteral("ItemPic"));
    m_itemPic->setScaledContents(true);

    m_itemName->setObjectName(QStringLiteral("ItemName"));
    m_itemName->setFont(Common::pixelFont(pad ? 20 : 16));
    m_itemName->setStyleSheet(QStringLiteral("QLabel { color: rgb(108, 118, 163); background: transparent; }"));

    m_contentBtn->setObjectName(QStringLiteral("ContentBtn"));
    m_contentBtn->setFocusPolicy(Qt::NoFocus);
    m_contentBtn->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 4px; }"));
    connect(m_contentBtn, &QPushButton::clicked, this, [this] {
        // One click after a long press is swallowed, and the flag is cleared for the next one.
        if (m_longPressed) { // the press already was a long one
            m_longPressed = false;
            return;
        }
        if (ChartTabelCellDelegate *d = m_delegate.get())
            d->ItemContentCheck(this, m_contentBtn->property("tag").toInt());
    });

    // Fills the bubble edge to edge: the bubble is measured from the text
    // alone, so the text view adds no margin of its own.
    m_text->setObjectName(QStringLiteral("ContenBtnText"));
    m_text->setFont(Common::pixelFont(pad ? 16 : 15));
    m_text->hide();

    m_pic->setObjectName(QStringLiteral("ContenPic"));
    m_pic->setScaledContents(true);
    m_pic->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pic->hide();

    m_audioTime->setObjectName(QStringLiteral("AudioTime"));
    m_audioTime->setFont(Common::pixelFont(pad ? 16 : 14));
    m_audioTime->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    m_audioTime->hide();

    m_indicator->setObjectName(QStringLiteral("IndicatorView"));

    m_animation.setInterval(1000 / 3);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 3;
        const bool teacher = m_animation.property("side").toInt() != 0;
        // The frames are redrawn at m_symbolHeight, the height the current voice layout used.
        setSymbol(teacher ? QStringLiteral("voice_1_%1.png").arg(m_frame + 1)
                          : QStringLiteral("voice_other%1.png").arg(m_frame + 1),
                  m_symbolHeight);
    });

    // A finger held on the row or its bubble for a second (Leave ends it).
    m_press = new LongPress(
        [this] {
            if (ChartTabelCellDelegate *d = m_delegate.get())
                d->LongPress(this);
        },
        this);
    // The row and the bubble both go through eventFilter, so a press on either counts toward a
    // long press.
    installEventFilter(this);
    m_contentBtn->installEventFilter(this);
}

ChartTableViewCell::~ChartTableViewCell() = default;

void ChartTableViewCell::SetMVWith(const ChartMessage &message, int tag)
{
    layoutEntry(message, tag);
}

void ChartTableViewCell::SetMVForPadWith(const ChartMessage &message, int tag)
{
    layoutEntry(message, tag);
}

void ChartTableViewCell::setSymbol(const QString &name, double height)
{
    m_picName = name;
    // Scaled to the given height; 0 is passed as the width.
    const QImage image = CommonTools::scaledImage(MarkingImages::image(name), 0, float(height));
    m_pic->setPixmap(QPixmap::fromImage(image));
}

void ChartTableViewCell::layoutEntry(const ChartMessage &message, int tag)
{
    m_message = message;
    const double W = screenWidth();
    const double s = m_s;

    // A time row hides the bubble, its text, picture and length, and the name, then returns before
    // any bubble layout.
    if (message.showTime) {
        m_contentBtn->hide();
        m_text->hide();
        m_pic->hide();
        m_audioTime->hide();
        m_itemName->hide();
        m_itemTime->show();
        m_itemTime->setGeometry(QRectF(0, 5, W, 30 * s).toRect());
        m_itemTime->setText(timeText(message.CommitTime));
        return;
    }

    m_itemTime->hide();
    m_itemName->show();
    m_itemPic->show();
    m_contentBtn->show();
    const bool teacher = message.isTeacher();
    // The avatar side A is 40 units; at s = 2 that is 80 px.
    const double A = 40 * s;
    const double nameY = m_pad ? 0 : 5;
    // N is the name band's height: 20 units for a child's row on a pad, 30 otherwise. Bubbles
    // start below it.
    const double N = (!teacher && m_pad) ? 20 * s : 30 * s;
    if (teacher) {
        // The teacher's avatar sits 10 px from the right edge, with a name 60 units wide to the
        // left of it.
        m_itemPic->setGeometry(QRectF(W - A - 10, 5, A, A).toRect());
        m_itemName->setGeometry(QRectF(W - A - 60 * s - 15, nameY, 60 * s, 30 * s).toRect());
        m_itemName->setAlignment(m_pad ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    } else {
        m_itemPic->setGeometry(QRectF(10, 5, A, A).toRect());
        m_itemName->setGeometry(QRectF(A + 15, nameY, 60 * s, m_pad ? 20 * s : 30 * s).toRect());
        m_itemName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_itemName->setText(message.name);
    // Only an empty but non-null icon gets the placeholder; a null one goes to ImageBinding like a
    // real address.
    if (message.icon.isEmpty() && !message.icon.isNull()) {
        ImageBinding::unbind(m_itemPic);
        m_itemPic->setPixmap(QPixmap::fromImage(
            CommonTools::scaledImage(MarkingImages::image(QStringLiteral("Btn_Person.png")), float(A), 0)));
    } else {
        m_itemPic->clear();
        ImageBinding::setImage(m_itemPic, message.icon, QSizeF(A, A).toSize());
    }
    m_contentBtn->setProperty("tag", tag);

    const int kind = message.contentType;
    // Types outside 1–4 return here and leave the bubble's children as they were.
    if (kind < 1 || kind > 4)
        return;
    const bool showsText = kind == ChartMessage::Text;
    m_text->setVisible(showsText);
    m_pic->setVisible(!showsText);
    if (kind == ChartMessage::Text || kind == ChartMessage::Picture)
        m_audioTime->hide();
    if (kind == ChartMessage::Voice)
        m_audioTime->show();
    if (kind != ChartMessage::Video)
        m_indicator->stopAnimating();

    double cw = 0, ch = 0;
    QRectF bubble;
    // On a phone the bubble starts 10 px below the name band.
    const double yPhone = N + 10;
    switch (kind) {
    case ChartMessage::Text: {
        // Measured at half the screen width in a 16 px font, whatever font the text view uses; the
        // text view shrinks its own text when it does not fit. For example, W = 720 wraps at 360
        // px.
        const QSizeF size = CommonTools::getSizeFor(message.content, float(W * 0.5), Common::pixelFont(16));
        cw = size.width();
        ch = size.height();
        // The bubble is 5 px wider and 10 px taller than the text. A teacher's bubble ends at W −
        // A − 20: its x of W − A − cw − 25 plus its width of cw + 5.
        bubble = QRectF(teacher ? W - A - cw - 25 : A + 15, m_pad ? N + 5 : yPhone, cw + 5, ch + 10);
        m_text->setText(message.content);
        // The text view fills the whole bubble, so the bubble's size alone decides the text's
        // room.
        m_text->setGeometry(QRectF(0, 0, bubble.width(), bubble.height()).toRect());
        break;
    }
    case ChartMessage::Picture: {
        const QImage image = ConversationMedia::shared().picture(itemFile(message));
        const QSizeF size = ConversationMedia::displaySize(image);
        cw = size.width();
        ch = size.height();
        // Cleared because the picture is no longer a named symbol.
        m_picName.clear();
        m_pic->setGeometry(QRectF(5, 5, cw, ch).toRect());
        m_pic->setPixmap(QPixmap::fromImage(image));
        // The picture is inset 5 px on each side, so the bubble is 10 px larger each way.
        bubble = QRectF(teacher ? W - A - cw - 25 : A + 15, m_pad ? N + 5 : yPhone, cw + 10, ch + 10);
        break;
    }
    case ChartMessage::Voice: {
        const double seconds = ConversationMedia::shared().voiceSeconds(itemFile(message));
        const QString length = lengthText(seconds);
        m_audioTime->setText(length);
        const double lw = CommonTools::getSizeFor(length, float(60 * s), Common::pixelFont(14)).width();
        // The symbol is 20 units high; startAudioPlayAnimation and stopAudioPlayAnimation reuse
        // this height.
        m_symbolHeight = 20 * s;
        // While playback animates, the current frame is left in place, not reset to the resting
        // symbol.
        if (!m_animation.isActive())
            setSymbol(teacher ? QStringLiteral("voice_me_press.png") : QStringLiteral("voice_other_normal.png"),
                      m_symbolHeight);
        // The bubble is sized from the pixmap actually set, so an animation frame in place sizes
        // it too.
        const QSize symbol = m_pic->pixmap().size();
        cw = symbol.width();
        ch = symbol.height();
        m_pic->setGeometry(QRectF(10, 5, cw, ch).toRect());
        const double y = m_pad ? (teacher ? N + 10 : N + 5) : yPhone;
        // The bubble is 10 px wider on each side than the symbol. A teacher's ends at W − A − 15.
        bubble = QRectF(teacher ? W - A - cw - 35 : A + 15, y, cw + 20, ch + 10);
        // The length sits 5 px outside the bubble: on its left for a teacher, on its right for a
        // child.
        m_audioTime->setGeometry((teacher ? QRectF(bubble.x() - lw - 5, bubble.y() + 5, lw, ch)
                                          : QRectF(bubble.right() + 5, bubble.y() + 5, lw, ch))
                                     .toRect());
        break;
    }
    case ChartMessage::Video: {
        const QString path = itemFile(message);
        QImage thumb;
        if (!path.isEmpty()) {
            m_indicator->stopAnimating();
            requestPlayableCopy(path);
            thumb = ConversationMedia::shared().videoThumb(path);
        } else {
            // The picture's geometry is relative to the button, so it is moved by the button's
            // position into the row's coordinates.
            m_indicator->setGeometry(m_pic->geometry().translated(m_contentBtn->pos()));
            m_indicator->startAnimating();
        }
        const QSizeF size = ConversationMedia::displaySize(thumb);
        cw = size.width();
        ch = size.height();
        m_picName.clear();
        m_pic->setGeometry(QRectF(5, 5, cw, ch).toRect());
        m_pic->setPixmap(QPixmap::fromImage(thumb));
        // A teacher's video bubble ends at W − A. The top is the phone offset on a pad as well.
        bubble = QRectF(teacher ? W - A - cw - 10 : A + 15, yPhone, cw + 10, ch + 10);
        break;
    }
    }
    m_contentBtn->setGeometry(bubble.toRect());
}

float ChartTableViewCell::GetHeight(const ChartMessage &message)
{
    // A static method, so it reads the pad flag from AppSettings and not from any cell.
    const bool pad = AppSettings::instance().isPad();
    const double s = unit(pad);
    if (message.showTime)
        return float(30 * s);
    const double W = screenWidth();
    double c = 0;
    switch (message.contentType) {
    case ChartMessage::Text:
        c = CommonTools::getSizeFor(message.content, float(W * 0.5), Common::pixelFont(16)).height();
        break;
    case ChartMessage::Picture:
        c = ConversationMedia::shared().pictureSize(itemFile(message)).height();
        break;
    case ChartMessage::Voice:
        // Voice rows have a fixed 50-unit content height, whatever the symbol's size.
        c = 50 * s;
        break;
    case ChartMessage::Video: {
        const QString path = itemFile(message);
        if (!path.isEmpty())
            requestPlayableCopy(path);
        c = ConversationMedia::displaySize(ConversationMedia::shared().videoThumb(path)).height();
        break;
    }
    default:
        break;
    }
    // 30 units of name band, plus the content, plus 30 px of margins. For example, s = 2 with text
    // 40 px high gives 60 + 40 + 30 = 130.
    return float(30 * s + c + 10 + 20);
}

void ChartTableViewCell::startAudioPlayAnimation(int messageType)
{
    m_animation.setProperty("side", messageType);
    m_frame = 0;
    // Playback can start before any voice layout has set the height, so the default of 20 units is
    // used then.
    if (m_symbolHeight <= 0)
        m_symbolHeight = 20 * m_s;
    setSymbol(messageType != 0 ? QStringLiteral("voice_1_1.png") : QStringLiteral("voice_other1.png"), m_symbolHeight);
    m_animation.start();
}

void ChartTableViewCell::stopAudioPlayAnimation()
{
    m_animation.stop();
    // The resting symbol comes back only if the row still shows a voice entry.
    if (m_message.contentType == ChartMessage::Voice)
        setSymbol(m_message.isTeacher() ? QStringLiteral("voice_me_press.png")
                                        : QStringLiteral("voice_other_normal.png"),
                  m_symbolHeight);
}

// The conversation's grey from edge to edge, without the separator line of a
// plain table row: the white bubbles stand out on it.
void ChartTableViewCell::paintEvent(QPaintEvent *)
{
    // Fills the whole row and draws nothing else, so no separator appears.
    QPainter(this).fillRect(rect(), kBackground);
}

bool ChartTableViewCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched == m_contentBtn) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_press->press(static_cast<QMouseEvent *>(event)->timestamp());
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                // Judged by when she lifted her finger; the bubble's click
                // follows this release only when it was a tap.
                const bool longPress = m_press->release(static_cast<QMouseEvent *>(event)->timestamp());
                // A release on the row itself always clears the flag. The filter sees the bubble's
                // release before the button turns it into a click, so the flag is set in time.
                m_longPressed = watched == m_contentBtn && longPress;
            }
            break;
        case QEvent::Leave:
            // Leaving the row or the bubble cancels a press, so a drag away never becomes a long
            // press.
            m_press->cancel();
            break;
        default:
            break;
        }
    }
    // Events are only observed, never consumed; the base class still gets each one.
    return TableViewCell::eventFilter(watched, event);
}
