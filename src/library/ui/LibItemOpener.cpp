/*
 * Turns a LibOpenAction into what the user sees on the host screen: a presented movie player, a
 * picture viewer over the screen, a pushed web page or an alert. The host is held weakly, so
 * player and viewer requests that come after the screen is gone do nothing. The last player and
 * viewer are kept in QPointers, which become null when those widgets are deleted.
 */
#include "library/ui/LibItemOpener.h"

#include "core/ApiUrl.h"
#include "core/ui/HtmlViewViewController.h"
#include "core/ui/ZoomImageView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"

#include <QImageReader>
#include <QLoggingCategory>
#include <QWebEngineSettings>
#include <QWebEngineView>

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

LibItemOpener::LibItemOpener(BaseViewController *host) : QObject(host), m_host(host)
{}

LibItemOpener::~LibItemOpener() = default;

void LibItemOpener::open(const LibOpenAction &action)
{
    switch (action.kind) {
    case LibOpenAction::Kind::Movie:
        createMPPlayerController(action.url);
        break;
    case LibOpenAction::Kind::Picture:
        showDownLoadPic(action.path);
        break;
    case LibOpenAction::Kind::WebPage:
        openWebPage(action.url, action.localPage);
        break;
    case LibOpenAction::Kind::Alert:
        showAlert(action.message);
        break;
    // Nothing leaves the screen as it is.
    case LibOpenAction::Kind::Nothing:
        break;
    }
}

void LibItemOpener::createMPPlayerController(const QUrl &url)
{
    if (!m_host)
        return;
    // Only remote addresses are logged, through redactedUrl; a local path is never written to the
    // log.
    qCInfo(lcLibrary) << "play" << (url.isLocalFile() ? QStringLiteral("a local file") : redactedUrl(url));
    auto *player = new MoviePlayerViewController(url);
    player->setObjectName(QStringLiteral("MoviePlayer"));
    m_player = player;
    // The player is captured by value, so the callback dismisses the player that emitted, even
    // after a later call has replaced m_player.
    connect(player, &MoviePlayerViewController::playbackFinished, this,
            [this, player] { movieFinishedCallback(player); });
    m_host->presentViewController(player, true);
}

void LibItemOpener::movieFinishedCallback(MoviePlayerViewController *player)
{
    if (!player)
        return;
    // Disconnecting first means a second playbackFinished from the same player cannot dismiss it
    // twice.
    disconnect(player, &MoviePlayerViewController::playbackFinished, this, nullptr);
    player->dismissViewController(true);
}

void LibItemOpener::showDownLoadPic(const QString &path)
{
    if (!m_host)
        return;
    // One viewer at a time: the previous one is deleted once control returns to the event loop.
    if (m_viewer)
        m_viewer->deleteLater();
    const QRect bounds = m_host->rect();
    // The viewer starts one host height down, just below the bottom edge, so that showOver can
    // slide it up.
    auto *viewer = new ScanImageView(QRect(0, bounds.height(), bounds.width(), bounds.height()), this, m_host);
    viewer->setObjectName(QStringLiteral("ScanImageView"));
    QImageReader reader(path);
    // Applies the image's orientation metadata, so rotated photos show upright.
    reader.setAutoTransform(true);
    viewer->imageV()->setImage(reader.read());
    m_viewer = viewer;
    viewer->showOver(m_host, ScanImageView::Bar::Kept);
}

void LibItemOpener::RemoveView()
{
    if (m_viewer)
        m_viewer->deleteLater();
    // Cleared at once, since deleteLater leaves the QPointer set until the deletion actually runs.
    m_viewer = nullptr;
}

void LibItemOpener::openWebPage(const QUrl &url, bool localFile)
{
    // With a null host, navigationFor falls back to the root controller.
    NavigationController *nav = navigationFor(m_host);
    if (!nav)
        return;
    auto *page = new HtmlViewViewController;
    page->initUrl(url);
    if (localFile) {
        // The web view must exist before its settings can be changed.
        page->loadViewIfNeeded();
        QWebEngineSettings *settings = page->HtmlWebView()->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    }
    nav->pushViewController(page, true);
}

void LibItemOpener::showAlert(const QString &message)
{
    AlertView::showMessage(QString(), message, QStringLiteral("确定"));
}

NavigationController *LibItemOpener::navigationFor(const QWidget *screen)
{
    // Walks up the parents, so a screen held inside another (a tab) uses the outer screen's
    // navigation controller.
    for (const QWidget *w = screen; w; w = w->parentWidget()) {
        if (const auto *vc = qobject_cast<const BaseViewController *>(w); vc && vc->navigationController())
            return vc->navigationController();
    }
    return NavigationController::root();
}
