/*
 * Fills a chat row from a ChartCellFrame. setCellFrame places the time, avatar and name, hands the
 * message to the bubble, resets the bubble's background and indicator, then branches on the
 * content type to show text, a picture, a voice symbol or a video still. Photo-library look-ups
 * and playable video copies run on one shared single-worker queue. Their results come back on the
 * main thread through a QPointer, and are used only if the row still shows the same entry by then.
 * Media folders are keyed by the student and class currently selected in ModifyMode. A tap makes
 * the bubble blink and tells the delegate; a long press on a non-child bubble pops up a menu.
 */
#include "marking/ui/ChartCell.h"
#include "marking/ui/ChartTableViewCell.h"

#include "core/CommonTools.h"
#include "core/StringHelper.h"
#include "core/ui/ImageBinding.h"
#include "marking/ConversationMedia.h"
#include "marking/MarkingFiles.h"
#include "marking/ui/ActivityIndicatorView.h"
#include "marking/ui/MarkingImages.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/PhotoLibrary.h"
#include "session/ModifyMode.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>

namespace {

// Keyed by the selection in the shared ModifyMode, not by the message's own ids, so the same
// message can resolve to other files after the selection changes.
QString childFolder(const ChartMessage &m)
{
    const ModifyMode &modify = ModifyMode::shared();
    return StringHelper::getStuAsmDictrity(m.assignmentId, modify.selectedStuId, modify.selectedClassId);
}

QString markingFolder(const ChartMessage &m)
{
    const ModifyMode &modify = ModifyMode::shared();
    return StringHelper::getSaveZipFile(m.assignmentId, modify.selectedStuId, modify.selectedClassId);
}

// Copies of videos and photo-library look-ups run here, one at a time.
WorkQueue &mediaQueue()
{
    // A function-local static shared by every ChartCell: it is built on first use, and its single
    // worker runs the jobs in the order they were queued.
    static WorkQueue queue(1);
    return queue;
}

} // namespace

ChartCell::ChartCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent), m_time(new QLabel(this)), m_icon(new QLabel(this)),
      m_name(new QLabel(this)), m_chartView(new ChartContentView(QRect(), this))
{
    MarkingImages::registerImages();
    // Names and texts come from the server and the children: never markup.
    m_time->setTextFormat(Qt::PlainText);
    m_name->setTextFormat(Qt::PlainText);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setAlignment(Qt::AlignCenter);
    QFont twelve;
    twelve.setPixelSize(12);
    m_time->setFont(twelve);
    m_time->setStyleSheet(QStringLiteral("QLabel { color: grey; }"));
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setScaledContents(true);
    m_name->setObjectName(QStringLiteral("name"));
    QFont fourteen;
    fourteen.setPixelSize(14);
    m_name->setFont(fourteen);
    m_name->setStyleSheet(QStringLiteral("QLabel { color: grey; }"));
    m_chartView->setDelegate(this);
    // 1000 / 3 gives 333 ms per frame, so the three frames make one cycle of about a second.
    m_animation.setInterval(1000 / 3);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        // The index cycles 0, 1, 2, and the file names use index + 1, giving "voice_1_1" to
        // "voice_1_3" or "voice_other1" to "voice_other3".
        m_frameIndex = (m_frameIndex + 1) % 3;
        // The side is stored on the timer by startAudioPlayAnimation; any non-zero value picks the
        // teacher's frames.
        const bool teacher = m_animation.property("side").toInt() != 0;
        m_chartView->mediaImageView()->setPixmap(
            MarkingImages::pixmap(teacher ? QStringLiteral("voice_1_%1.png").arg(m_frameIndex + 1)
                                          : QStringLiteral("voice_other%1.png").arg(m_frameIndex + 1)));
    });
}

QString ChartCell::timeText(const QString &seconds)
{
    return ChartTableViewCell::timeText(seconds);
}

void ChartCell::setCellFrame(const ChartCellFrame &frame)
{
    // Kept first: placePicture and the late callbacks read m_frame to check which entry the row
    // shows now.
    m_frame = frame;
    const ChartMessage &m = frame.chartMessage();
    m_time->setGeometry(frame.timeRect.toRect());
    m_time->setText(timeText(m.time));
    m_icon->setGeometry(frame.iconRect.toRect());
    // An empty icon gets the bundled placeholder, scaled to the icon's width. Any earlier binding
    // of the label is dropped first.
    if (m.icon.isEmpty()) {
        ImageBinding::unbind(m_icon);
        m_icon->setPixmap(QPixmap::fromImage(CommonTools::scaledImage(
            MarkingImages::image(QStringLiteral("Pic_stuRed.png")), float(frame.iconRect.width()), 0)));
    } else {
        ImageBinding::setImage(m_icon, m.icon, frame.iconRect.size().toSize());
    }
    m_name->setGeometry(frame.nameRect.toRect());
    m_name->setText(m.name);

    // Must come before the setFrame calls in the branches, because ChartContentView::setFrame
    // picks the label's inset from the message type.
    m_chartView->setChartMessage(m);
    // Resets the normal bubble picture, which undoes the focused look a long press may have left
    // on a reused row.
    setBackground(QStringLiteral("chatfrom_bg_normal.png"), QStringLiteral("chatto_bg_normal.png"));
    // Stopped for every entry; only the voice and video branches start it again, and only when
    // their file is missing.
    m_chartView->indicatorView()->stopAnimating();
    m_chartView->contentLabel()->setText(m.content);
    // The length sits outside the bubble: to its left at x = -35 for messageType 1, and to its
    // right at x = 90 otherwise.
    m_chartView->audioDurationTimeLabel()->setGeometry(m.messageType == 1 ? QRect(-35, 5, 30, 30)
                                                                          : QRect(90, 5, 30, 30));
    m_chartView->show();
    switch (m.contentType) {
    case ChartMessage::Text:
        m_chartView->setFrame(frame.chartViewRect.toRect());
        m_chartView->mediaImageView()->clear();
        m_chartView->contentLabel()->show();
        m_chartView->audioDurationTimeLabel()->hide();
        break;
    case ChartMessage::Picture:
        showPicture(m);
        break;
    case ChartMessage::Voice:
        showAudio(m);
        break;
    case ChartMessage::Video:
        showVideo(m);
        break;
    default:
        // An unknown content type hides the whole bubble, and the time, avatar and name stay.
        m_chartView->hide();
        break;
    }
}

void ChartCell::setBackground(const QString &childSide, const QString &teacherSide)
{
    const int type = m_chartView->chartMessage().messageType;
    // 0 picks the child's picture and 1 the teacher's. Any other type clears the background.
    m_backgroundName = type == 0 ? childSide : type == 1 ? teacherSide : QString();
    if (m_backgroundName.isEmpty()) {
        m_chartView->backImageView()->clear();
        return;
    }
    m_chartView->backImageView()->setPixmap(MarkingImages::pixmap(m_backgroundName));
}

void ChartCell::showPicture(const ChartMessage &m)
{
    m_chartView->contentLabel()->hide();
    m_chartView->audioDurationTimeLabel()->hide();
    m_chartView->mediaImageView()->clear();
    if (!m.assetPropertyURL.isEmpty()) {
        // A photo of the library: the library answers later, off the main
        // thread; the picture goes to this row unless it shows another entry
        // by then. No answer, or no such photo, leaves the bubble as it is.
        QPointer<ChartCell> self(this);
        const QUrl url = m.assetPropertyURL;
        const QString folder = AppSettings::instance().photosDir;
        // Runs on the worker. The photos folder is read on the main thread beforehand and captured
        // by value.
        mediaQueue().async([self, url, folder] {
            const std::optional<Asset> asset = PhotoLibrary(folder).assetForUrl(url);
            const bool found = asset.has_value();
            const QImage image = found ? asset->fullScreenImage() : QImage();
            Dispatch::onMain([self, url, found, image] {
                if (!self)
                    return;
                // Both the URL and the Picture type must still match, so a reused row showing
                // another entry ignores the image. The signal is sent either way, as long as the
                // row exists.
                if (found && self->m_frame.chartMessage().assetPropertyURL == url &&
                    self->m_frame.chartMessage().contentType == ChartMessage::Picture)
                    self->placePicture(image);
                Q_EMIT self->libraryPhotoLookedUp(url, found);
            });
        });
        return;
    }
    // A local picture is loaded synchronously and placed at once.
    placePicture(
        ConversationMedia::shared().picture(MarkingFiles::findItemFile(childFolder(m), markingFolder(m), m.content)));
}

void ChartCell::placePicture(const QImage &image)
{
    // changeRectwith recomputes the bubble and media rectangles from the image. The bubble's frame
    // is taken from them afterwards.
    m_frame.changeRectwith(image, m_frame.chartMessage().messageType);
    m_chartView->setFrame(m_frame.chartViewRect.toRect());
    m_chartView->mediaImageView()->setGeometry(m_frame.mediaViewRect.toRect());
    m_chartView->mediaImageView()->setPixmap(QPixmap::fromImage(image));
    m_chartView->mediaImageView()->show();
}

void ChartCell::showAudio(const ChartMessage &m)
{
    m_chartView->setFrame(m_frame.chartViewRect.toRect());
    QLabel *label = m_chartView->contentLabel();
    QLabel *media = m_chartView->mediaImageView();
    const double H = label->height();
    // A square of 0.4 × the label height, centred on the label. For example, a label 50 px high
    // gives a 20 × 20 symbol.
    QRectF r(0, 0.2 * H, 0.4 * H, 0.4 * H);
    r.moveCenter(QRectF(label->geometry()).center());
    media->setGeometry(r.toRect());
    label->hide();
    m_chartView->audioDurationTimeLabel()->show();
    media->setPixmap(MarkingImages::pixmap(m.messageType == 0 ? QStringLiteral("voice_other_normal.png")
                                                              : QStringLiteral("voice_me_press.png")));
    const QString path =
        MarkingFiles::findVoiceFile(childFolder(m), markingFolder(m), m.content, m.questionId, m.resourceIndex);
    m_chartView->indicatorView()->setGeometry(media->geometry());
    // With no voice file, the symbol is hidden and the indicator spins in its place.
    media->setVisible(!path.isEmpty());
    if (path.isEmpty())
        m_chartView->indicatorView()->startAnimating();
    const double seconds = ConversationMedia::shared().voiceSeconds(path);
    // Rounded to whole seconds: 12.6 s shows as "13'".
    m_chartView->audioDurationTimeLabel()->setText(QStringLiteral("%1'").arg(QString::number(seconds, 'f', 0)));
    // Stops a playback animation a reused row may still be running.
    m_animation.stop();
}

void ChartCell::showVideo(const ChartMessage &m)
{
    QLabel *media = m_chartView->mediaImageView();
    m_chartView->indicatorView()->setGeometry(media->geometry());
    m_chartView->contentLabel()->hide();
    m_chartView->audioDurationTimeLabel()->hide();
    const QString path = MarkingFiles::findItemFile(childFolder(m), markingFolder(m), m.content);
    m_chartView->setFrame(m_frame.chartViewRect.toRect());
    media->setGeometry(m_frame.mediaViewRect.toRect());
    media->clear();
    if (path.isEmpty()) {
        media->hide();
        m_chartView->indicatorView()->startAnimating();
        return;
    }
    media->show();
    const QString copy = MarkingFiles::playableCopyPath(path);
    // An existing copy gets its still at once, without going through the queue.
    if (QFileInfo::exists(copy)) {
        media->setPixmap(QPixmap::fromImage(CommonTools::getThumbImageFromPath(copy)));
        return;
    }
    // The copy is made on a worker; the still goes to this row afterwards,
    // unless it shows another entry by then.
    QPointer<ChartCell> self(this);
    const QString content = m.content;
    mediaQueue().async([self, path, copy, content] {
        MarkingFiles::ensurePlayableCopy(path);
        Dispatch::onMain([self, copy, content] {
            // Matched by the content string, so a row reused for another entry keeps its own
            // still.
            if (self && self->m_frame.chartMessage().content == content)
                self->m_chartView->mediaImageView()->setPixmap(
                    QPixmap::fromImage(CommonTools::getThumbImageFromPath(copy)));
        });
    });
}

void ChartCell::startAudioPlayAnimation(int side)
{
    m_animation.setProperty("side", side);
    // The first frame is drawn at once instead of after 333 ms.
    m_frameIndex = 0;
    m_chartView->mediaImageView()->setPixmap(
        MarkingImages::pixmap(side != 0 ? QStringLiteral("voice_1_1.png") : QStringLiteral("voice_other1.png")));
    m_animation.start();
}

void ChartCell::stopAudioPlayAnimation()
{
    m_animation.stop();
}

void ChartCell::chartContentViewTapPress(ChartContentView *view, const QString &content)
{
    // The bubble blinks: it fades to 0.1 over 0.1 s and is whole again at
    // once; the owner hears of the tap as the blink starts.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setEnabled(true);
    // Parented to the effect and deleted when it stops (DeleteWhenStopped), so each tap's
    // animation cleans itself up.
    auto *blink = new QPropertyAnimation(effect, "opacity", effect);
    blink->setDuration(Dispatch::scaled(blinkMs));
    blink->setStartValue(1.0);
    blink->setEndValue(0.1);
    // At the end, full opacity comes back and the effect is turned off, so the bubble draws
    // normally between taps.
    connect(blink, &QPropertyAnimation::finished, effect, [effect] {
        effect->setOpacity(1.0);
        effect->setEnabled(false);
    });
    blink->start(QAbstractAnimation::DeleteWhenStopped);
    // The owner is told right away, not after the blink, and only when the weak delegate still
    // yields one.
    if (ChartCellDelegate *d = m_delegate.get())
        d->chartCellTapContent(this, content);
}

void ChartCell::chartContentViewLongPress(ChartContentView *view, const QString &content)
{
    // Returns before any state changes, so a child's bubble keeps its normal background.
    if (view->chartMessage().messageType == 0)
        return; // the child's bubble gets no menu
    m_contentStr = content;
    // Recorded so the menu's aboutToHide handler knows a bubble needs its normal background back.
    m_currentChartView = view;
    setBackground(QStringLiteral("chatfrom_bg_focused.png"), QStringLiteral("chatto_bg_focused.png"));
    // The menu is built once, on the first long press, and reused after that.
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("deleteMenu"));
        m_menu->addAction(QStringLiteral("删除"), this, &ChartCell::deleteCell);
        connect(m_menu, &QMenu::aboutToHide, this, [this] {
            if (m_currentChartView)
                setBackground(QStringLiteral("chatfrom_bg_normal.png"), QStringLiteral("chatto_bg_normal.png"));
            // Cleared so a later hide without a long press leaves the background alone.
            m_currentChartView = nullptr;
        });
    }
    // Pops up at the row's centre moved 15 px down, mapped to global coordinates.
    m_menu->popup(mapToGlobal(rect().translated(0, 15).center()));
}

void ChartCell::deleteCell()
{
    // Passes the whole kept frame, not just the content, so the owner can identify the entry.
    if (ChartCellDelegate *d = m_delegate.get())
        d->deleteItme(m_frame);
}
