/*
 * Builds the task-text view and the attachment box for a host screen, and opens an attachment when
 * its row is tapped. Each attachment row carries its index in a dynamic property and has the panel
 * as event filter; a release inside the row fades it and calls resourceItemTap. resourceItemTap
 * checks the path through openablePath and chooses a handler by opening(). Pictures are decoded on
 * a worker into a reused ScanImageView, movies are copied on a worker and then presented in a
 * player that movieFinishedCallback dismisses, and documents are pushed on the host's stack.
 * m_host, m_viewer and m_player are QPointers, so they are checked again after asynchronous steps.
 */
#include "assignments/ui/QuestionPanel.h"

#include "assignments/DocumentFile.h"
#include "assignments/ui/AssignmentResources.h"
#include "assignments/ui/DocumentViewController.h"
#include "core/ReplyHandler.h"
#include "core/ui/Common.h"
#include "core/ui/MyClass.h"
#include "core/ui/ZoomImageView.h"
#include "platform/Dispatch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTextEdit>
#include <QtConcurrent>

namespace {
Q_LOGGING_CATEGORY(lcQuestion, "tc.assignments.question")

const QColor kBorderGrey = QColor::fromRgbF(0.63f, 0.63f, 0.63f);
const QColor kStripGrey = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
const char *const kIndexProperty = "resourceIndex";

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    // autoTransform applies the orientation stored in the image's metadata, so photos show
    // upright.
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QuestionPanel::QuestionPanel(BaseViewController *host, const QString &assignmentId)
    : QObject(host), m_host(host), m_assignmentId(assignmentId)
{
    AssignmentResources::registerResources();
}

QuestionPanel::~QuestionPanel() = default;

int QuestionPanel::textHeight(const QString &text, int width)
{
    QFont font;
    font.setPixelSize(kTextFontSize);
    // Rounding up keeps a fractional last line from being clipped.
    return qCeil(Common::GetHeigtWith(text, float(width), font));
}

QTextEdit *QuestionPanel::GetTaskTextView(const QString &text, int viewWidth, int screenWidth)
{
    auto *view = new QTextEdit;
    view->setObjectName(QStringLiteral("taskText"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font;
    font.setPixelSize(kTextFontSize);
    view->setFont(font);
    view->setPlainText(text);
    // The height is measured at viewWidth but the view is screenWidth wide; for example, a
    // measured 33.2 rounds up to 34 and the view is 44 high.
    view->setGeometry(0, 0, screenWidth, textHeight(text, viewWidth) + 10);
    return view;
}

QWidget *QuestionPanel::GetResourceView(int viewWidth)
{
    const int count = int(m_content.resources().size());
    // For example, viewWidth 320 gives a box 300 wide placed at x 5.
    const int boxWidth = viewWidth - 20;
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("resourceBox"));
    // For example, 3 attachments give a box 3 × 30 + 40 = 130 high.
    box->setGeometry(5, 0, boxWidth, resourceViewHeight(count));
    box->setStyleSheet(
        QStringLiteral("QFrame#resourceBox { background: white; border: 1px solid %1; border-radius: 6px; }")
            .arg(kBorderGrey.name()));

    // createResourceTitleView:andCount:
    auto *strip = new QFrame(box);
    strip->setObjectName(QStringLiteral("resourceTitle"));
    strip->setGeometry(0, 0, boxWidth, kStripHeight);
    strip->setStyleSheet(QStringLiteral("QFrame#resourceTitle { background: %1; border: 1px solid %2; "
                                        "border-top-left-radius: 6px; border-top-right-radius: 6px; }")
                             .arg(kStripGrey.name(), kBorderGrey.name()));
    QFont titleFont;
    titleFont.setPixelSize(18);
    QLabel *title =
        MyClass::createLabelWithFrame(QRect(4, qRound(40 / 3.0), boxWidth - 54, qRound(80 / 3.0)), Qt::transparent,
                                      QStringLiteral("附件: 共%1个").arg(count), 0, Qt::black, titleFont, strip);
    title->setObjectName(QStringLiteral("resourceCount"));

    // createResourceItem:andFrame:, one per attachment.
    for (int i = 0; i < count; ++i) {
        const QuestionResource &resource = m_content.resources().at(i);
        const QString icon = QuestionContent::iconName(resource.fileSuffix);
        QWidget *row = Common::resourceItem(QVariant(), Common::imageNamed(icon), resource.resourceName,
                                            QRectF(0, kStripHeight + kRowHeight * i, boxWidth, kRowHeight));
        row->setParent(box);
        row->setObjectName(QStringLiteral("resource%1").arg(i));
        // This property is how eventFilter recognises a row and finds its attachment; objects
        // without it pass through to QObject::eventFilter.
        row->setProperty(kIndexProperty, i);
        row->setProperty("iconName", icon);
        row->installEventFilter(this);
    }
    return box;
}

bool QuestionPanel::eventFilter(QObject *watched, QEvent *event)
{
    const QVariant index = watched->property(kIndexProperty);
    if (index.isValid()) {
        // The press is consumed, and the tap is decided on release.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *row = static_cast<QWidget *>(watched);
            // A release outside the row opens nothing but is still consumed.
            if (row->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
                // The row fades to 0.1 in 0.1 s and comes back; the attachment opens at once.
                auto *effect = new QGraphicsOpacityEffect(row);
                row->setGraphicsEffect(effect);
                auto *fade = new QSequentialAnimationGroup(row);
                auto *out = new QPropertyAnimation(effect, "opacity");
                out->setDuration(Dispatch::scaled(100));
                out->setStartValue(1.0);
                out->setEndValue(0.1);
                auto *back = new QPropertyAnimation(effect, "opacity");
                // The zero-length second step snaps the opacity back to 1.0.
                back->setDuration(0);
                back->setEndValue(1.0);
                fade->addAnimation(out);
                fade->addAnimation(back);
                QPointer<QWidget> guard(row);
                // Removing the effect once the fade ends lets the row paint normally again.
                connect(fade, &QAbstractAnimation::finished, row, [guard] {
                    if (guard)
                        guard->setGraphicsEffect(nullptr);
                });
                // DeleteWhenStopped frees the group when it ends; it is also parented to the row.
                fade->start(QAbstractAnimation::DeleteWhenStopped);
                // The attachment opens at once, without waiting for the fade.
                resourceItemTap(index.toInt());
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void QuestionPanel::resourceTap(int index)
{
    resourceItemTap(index);
}

void QuestionPanel::resourceItemTap(int index)
{
    // Out-of-range indexes and a destroyed host are ignored.
    if (index < 0 || index >= m_content.resources().size() || !m_host)
        return;
    // The resource is copied, so later steps do not depend on m_content staying unchanged.
    const QuestionResource resource = m_content.resources().at(index);
    const std::optional<QString> path = QuestionContent::openablePath(m_assignmentId, resource);
    if (!path) {
        qCWarning(lcQuestion) << "attachment" << index << "refused: its suffix or path is not usable";
        ReplyHandler::showError(QStringLiteral("无法打开附件"));
        return;
    }
    switch (QuestionContent::opening(resource.fileSuffix)) {
    case QuestionContent::Opening::Picture:
        // Only pictures and movies check that the file exists; documents go straight to the
        // viewer.
        if (!QFileInfo(*path).isFile()) {
            ReplyHandler::showError(QStringLiteral("文件不存在"));
            return;
        }
        showDownLoadPic(*path);
        return;
    case QuestionContent::Opening::Movie:
        if (!QFileInfo(*path).isFile()) {
            ReplyHandler::showError(QStringLiteral("文件不存在"));
            return;
        }
        playCopy(*path, resource.fileSuffix);
        return;
    case QuestionContent::Opening::Refused:
        (new AlertView(QStringLiteral("提示"), QStringLiteral("暂不支持此格式视频播放"), nullptr,
                       QStringLiteral("确定")))
            ->show();
        return;
    case QuestionContent::Opening::Document: {
        auto *viewer = new DocumentViewController;
        viewer->setPath(*path);
        viewer->setFileSufferx(resource.fileSuffix.toLower());
        viewer->setFileName(QuestionContent::documentTitle(resource.resourceName));
        if (NavigationController *nav = m_host->navigationController())
            nav->pushViewController(viewer, true);
        else
            delete viewer;
        return;
    }
    }
}

void QuestionPanel::playCopy(const QString &path, const QString &fileSuffix)
{
    // The copy carries the suffix as written, so the player knows the kind;
    // a copy made by an earlier tap plays again.
    ProgressHUD::showWithStatus(QStringLiteral("loading..."));
    // The copy's path is worked out first, so the finished handler knows which file to play.
    const QString copy = DocumentFile::viewingCopyPath(path, fileSuffix);
    auto *watcher = new QFutureWatcher<DocumentFile::CopyResult>(this);
    // The watcher is deleted and the HUD dismissed on every outcome; Existing counts as success,
    // so a copy from an earlier tap is reused.
    connect(watcher, &QFutureWatcher<DocumentFile::CopyResult>::finished, this, [this, watcher, copy] {
        watcher->deleteLater();
        ProgressHUD::dismiss();
        const DocumentFile::CopyResult result = watcher->result();
        if (result == DocumentFile::CopyResult::Copied || result == DocumentFile::CopyResult::Existing)
            createMPPlayerController(copy);
        else
            ReplyHandler::showError(QStringLiteral("无法打开附件"));
    });
    // The worker captures only the two paths by value and touches no member of the panel.
    watcher->setFuture(QtConcurrent::run([path, copy] { return DocumentFile::makeViewingCopy(path, copy); }));
}

void QuestionPanel::showDownLoadPic(const QString &path)
{
    if (!m_host)
        return;
    const QRect bounds = m_host->rect();
    // The viewer is made once and starts one host height down, below the visible area.
    if (!m_viewer) {
        m_viewer = new ScanImageView(QRect(0, bounds.height(), bounds.width(), bounds.height()), this, m_host);
        m_viewer->setObjectName(QStringLiteral("pictureViewer"));
    }
    if (m_viewer->imageV())
        m_viewer->imageV()->setImage(QImage());

    // The picture is read on a worker; the viewer slides in meanwhile.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        // A failed read gives a null QImage, which leaves the viewer empty; pictureShown is
        // emitted in either case.
        if (m_viewer && m_viewer->imageV())
            m_viewer->imageV()->setImage(watcher->result());
        Q_EMIT pictureShown(path);
    });
    watcher->setFuture(QtConcurrent::run(readPicture, path));

    // The viewer is shown right away, while the read is still running.
    m_viewer->showOver(m_host, ScanImageView::Bar::Hidden);
}

void QuestionPanel::RemoveView()
{
    // The viewer has slid away and put the host back as it was.
}

void QuestionPanel::createMPPlayerController(const QString &path)
{
    if (!m_host)
        return;
    auto *player = new MoviePlayerViewController(QUrl::fromLocalFile(path));
    // m_player is a QPointer, so it clears itself if the player is destroyed elsewhere.
    m_player = player;
    connect(player, &MoviePlayerViewController::playbackFinished, this, [this] { movieFinishedCallback(); });
    m_host->presentViewController(player, true);
}

void QuestionPanel::movieFinishedCallback()
{
    // A second finished signal, or a player already gone, does nothing.
    if (!m_player)
        return;
    // Disconnecting first stops further playbackFinished signals from this player reaching the
    // panel during dismissal.
    disconnect(m_player, nullptr, this, nullptr);
    m_player->dismissViewController(true);
    m_player = nullptr;
}
