/*
 * Hosts the notices page in a web view on its own profile and connects it to native code through a
 * web channel that carries the bridge object. Each appearance clears the caches and loads the page
 * again with the session's token in the address. The page's button flags choose the right bar
 * button, and back walks the web history first, reloading the page it lands on.
 */
#include "communication/ui/NoticeMViewController.h"

#include "communication/ui/AddNotiViewController.h"
#include "communication/ui/ComposerImages.h"
#include "communication/ui/NoticeBridge.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "core/ui/ServerWebPage.h"
#include "platform/AppSettings.h"
#include "platform/ui/NavigationController.h"

#include <QAbstractNetworkCache>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QPushButton>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

static void initNoticeResources()
{
    Q_INIT_RESOURCE(notice_pages);
}

namespace {
Q_LOGGING_CATEGORY(lcNotices, "tc.communication.notice")
Q_LOGGING_CATEGORY(lcNoticeScript, "tc.communication.notice.js")

void registerNoticeResources()
{
    // The static initialisation runs the lambda once. The resource init sits in a free function
    // outside the namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
    static const bool done = [] {
        initNoticeResources();
        return true;
    }();
    Q_UNUSED(done);
}
} // namespace

NoticeMViewController::NoticeMViewController(QWidget *parent) : BaseViewController(parent)
{}

NoticeMViewController::~NoticeMViewController()
{
    // The view goes before its page, the page before its profile.
    delete m_webView;
    m_webView = nullptr;
    delete m_page;
    m_page = nullptr;
}

void NoticeMViewController::viewDidLoad()
{
    ComposerImages::registerImages();
    navigationItem()->setTitle(QStringLiteral("通知"));
    Common::SetBackButton(this, &NoticeMViewController::BackToMainPage);

    // The address carries the session token: an off-the-record profile keeps
    // pages and cookies in memory only, and its HTTP cache stays off.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_page = new ServerWebPage(QUrl(AppSettings::instance().server), m_profile, lcNotices, lcNoticeScript);
    m_webView = m_page->showIn(this);
    m_webView->setObjectName(QStringLiteral("NoticeWebView"));
    connect(m_webView, &QWebEngineView::loadFinished, this, &NoticeMViewController::webViewDidFinishLoad);
    setBridgeForWebView(m_webView);
    m_goback = false;
}

void NoticeMViewController::setBridgeForWebView(QWebEngineView *webView)
{
    // The bridge is installed at most once and only for this screen's own view, so viewDidLoad
    // must already have created m_webView and m_page.
    if (m_bridge || !webView || webView != m_webView)
        return;
    m_bridge = new NoticeBridge(this);
    connect(m_bridge, &NoticeBridge::buttonsRequested, this, &NoticeMViewController::jsFunctionIsShowADD);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    // qwebchannel.js and the page's native function.
    registerNoticeResources();
    m_page->installBridge(m_channel, QStringLiteral("jsFunctionIsShowADDFabuDel"),
                          QStringLiteral(":/communication/notice_bridge.js"));
}

void NoticeMViewController::viewWillAppear(bool)
{
    LoadNotcieWeb();
}

QUrl NoticeMViewController::pageUrl()
{
    // tokenId is appended as it stands; TolerantMode lets QUrl correct characters that are not
    // allowed in an address instead of rejecting it.
    return QUrl(ApiUrl::page(QStringLiteral("vlteachernotification?teachernotification&tokenId=") +
                             Helper::shared().tokenId.text()),
                QUrl::TolerantMode);
}

void NoticeMViewController::clearCaches()
{
    // The page's own cache is off (NoCache) and so holds nothing to clear;
    // clearing it anyway would cancel a load in flight.
    if (m_profile && m_profile->httpCacheType() != QWebEngineProfile::NoCache)
        m_profile->clearHttpCache();
    if (auto *cache = qobject_cast<QNetworkDiskCache *>(HttpClient::manager()->cache())) {
        cache->clear();
        cache->setMaximumCacheSize(0);
    } else if (QAbstractNetworkCache *other = HttpClient::manager()->cache()) {
        other->clear();
    }
}

void NoticeMViewController::LoadNotcieWeb()
{
    clearCaches();
    const QUrl url = pageUrl();
    qCInfo(lcNotices) << "loading" << redactedUrl(url);
    m_webView->load(url);
}

void NoticeMViewController::webViewDidFinishLoad(bool ok)
{
    // Counts every finished load, failed ones included.
    ++m_loadsFinished;
    // After a back step the page from history is reloaded once. m_goback is cleared first so that
    // the reload's own finish does not reload again.
    if (m_goback) {
        m_goback = false;
        m_webView->reload();
    }
    qCInfo(lcNotices) << "finished" << redactedUrl(m_page->url()) << ok;
    Q_EMIT loadFinished(ok);
}

void NoticeMViewController::jsFunctionIsShowADD(bool add, bool fabu, bool del)
{
    QPushButton *button = nullptr;
    if (add) {
        button = Common::GetButtonWithPic(QStringLiteral("But_Edit.png"));
        connect(button, &QPushButton::clicked, this, &NoticeMViewController::AddNotiView);
        m_right = RightButton::Add;
    } else if (del) {
        button = Common::GetButtonWithPic(QStringLiteral("But_Delete.png"));
        connect(button, &QPushButton::clicked, this, &NoticeMViewController::DeleteNoti);
        m_right = RightButton::Delete;
    } else if (fabu) {
        button = Common::GetButtonWithName(QStringLiteral("发布"), QColor(255, 240, 151));
        connect(button, &QPushButton::clicked, this, &NoticeMViewController::FaBu);
        m_right = RightButton::Publish;
    } else {
        m_right = RightButton::None;
    }
    if (button)
        button->setObjectName(QStringLiteral("rightButton"));
    // The old button is kept until the navigation item holds the new one, then released with
    // deleteLater. Setting the same button again keeps it.
    QPointer<QPushButton> old = m_rightButton;
    navigationItem()->setRightBarButton(button);
    m_rightButton = button;
    if (old && old != button)
        old->deleteLater();
}

void NoticeMViewController::FaBu()
{
    qCInfo(lcNotices) << "publish tapped";
}

void NoticeMViewController::DeleteNoti()
{
    // The script result arrives asynchronously; the QPointer lets the callback skip the signal if
    // the screen was destroyed in the meantime.
    QPointer<NoticeMViewController> self(this);
    m_page->runJavaScript(QStringLiteral("deleteNotification();"), [self](const QVariant &result) {
        qCInfo(lcNotices) << "deleteNotification() ran";
        if (self)
            Q_EMIT self->deleteRan(result);
    });
}

void NoticeMViewController::AddNotiView()
{
    // The caches are cleared before the composer is pushed, and again by LoadNotcieWeb when this
    // screen appears again.
    clearCaches();
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new AddNotiViewController, true);
}

void NoticeMViewController::BackToMainPage()
{
    // With page history, back only steps back and sets m_goback so that the finished load reloads.
    // Only without history does the stack pop to its root.
    if (m_webView && m_webView->history()->canGoBack()) {
        m_goback = true;
        m_webView->back();
        return;
    }
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}
