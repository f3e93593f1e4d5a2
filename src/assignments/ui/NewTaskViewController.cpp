/*
 * Hosts the server's new-assignment page in a web view, with back and close buttons in the
 * navigation bar. viewDidLoad builds the web view once through InitwebView, attaches the `bridge`
 * object through a QWebChannel, and then loads the token-bearing address. Each successful load
 * runs webViewDidFinishLoad, which schedules CloseWeb after kCloseDelayMs once the confirmation
 * address is reached. BackToPre walks back through the page's history before it closes the screen.
 */
#include "assignments/ui/NewTaskViewController.h"

#include "assignments/ui/AssignmentResources.h"
#include "assignments/ui/NewTaskBridge.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/ui/Common.h"
#include "core/ui/ServerWebPage.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/NavigationController.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
Q_LOGGING_CATEGORY(lcNewTask, "tc.assignments.newtask")
Q_LOGGING_CATEGORY(lcPageScript, "tc.assignments.newtask.js")

constexpr int kCloseDelayMs = 3000;
} // namespace

NewTaskViewController::NewTaskViewController(QWidget *parent) : BaseViewController(parent)
{}

NewTaskViewController::~NewTaskViewController()
{
    // The view goes before its page, the page before its profile.
    delete m_webView;
    // The pointers are nulled so later reads during teardown find nothing rather than freed
    // objects.
    m_webView = nullptr;
    delete m_page;
    m_page = nullptr;
}

void NewTaskViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("发布新任务"));
    Common::SetBackButton(this, &NewTaskViewController::BackToPre);
    AssignmentResources::registerResources();
    QPushButton *close = Common::GetButtonWithPic(QStringLiteral("Btn_close.png"));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &NewTaskViewController::CloseWeb);
    navigationItem()->setRightBarButton(close);

    // The bridge is installed before the first load starts, so the channel is already in place
    // when the page loads.
    setBridgeForWebView(InitwebView());
    LoadNewTaskWeb();
}

QWebEngineView *NewTaskViewController::InitwebView()
{
    // Repeated calls return the existing view rather than building a second page and profile.
    if (m_webView)
        return m_webView;
    // The page's address carries the session token: an off-the-record
    // profile keeps it, the page and its cookies in memory only.
    m_profile = new QWebEngineProfile(this);
    m_page = new ServerWebPage(QUrl(AppSettings::instance().server), m_profile, lcNewTask, lcPageScript);
    m_webView = m_page->showIn(this);
    // Failed loads are ignored, so the close rule sees only pages that loaded.
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad(m_webView);
    });
    return m_webView;
}

void NewTaskViewController::setBridgeForWebView(QWebEngineView *webView)
{
    // The bridge is set up at most once, and only for this controller's own web view.
    if (m_bridge || !webView || webView != m_webView)
        return;
    m_bridge = new NewTaskBridge(this);
    m_bridge->setObjectName(QStringLiteral("bridge"));
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    // qwebchannel.js and the few lines that hand the page `bridge` once the
    // channel is up (only where the app offers the channel).
    AssignmentResources::registerResources();
    m_page->installBridge(m_channel, QStringLiteral("bridge"), QStringLiteral(":/assignments/bridge.js"));
}

QUrl NewTaskViewController::pageUrl()
{
    // The token is appended to the path text as it is; TolerantMode accepts characters a strict
    // parse would reject.
    return QUrl(ApiUrl::page(QStringLiteral("vlteacreateasmaction?tokenId=") + Helper::shared().tokenId.text()),
                QUrl::TolerantMode);
}

void NewTaskViewController::LoadNewTaskWeb()
{
    const QUrl url = pageUrl();
    // Only redactedUrl's form of the address goes to the log, not the raw address.
    qCInfo(lcNewTask) << "loading" << redactedUrl(url);
    m_webView->load(url);
}

bool NewTaskViewController::isConfirmationAddress(const QString &address)
{
    // Only the first "?" counts: "…/x?getcreateasmmsgpage" matches, "…/x?getcreateasmmsgpage&a=1"
    // does not, and an address without "?" never matches.
    const qsizetype mark = address.indexOf(QLatin1Char('?'));
    return mark >= 0 && QStringView(address).mid(mark + 1) == QLatin1String("getcreateasmmsgpage");
}

void NewTaskViewController::webViewDidFinishLoad(QWebEngineView *webView)
{
    if (!webView || webView != m_webView)
        return;
    // The top-level page's address as the page itself has it.
    if (!isConfirmationAddress(m_page->url().toString(QUrl::FullyEncoded)))
        return;
    qCInfo(lcNewTask) << "confirmation page reached; closing in 3 s";
    // CloseWeb checks that this screen is still on top, so a close arriving after the user has
    // left does nothing.
    Dispatch::after(
        kCloseDelayMs, [this] { CloseWeb(); }, this);
}

void NewTaskViewController::BackToPre()
{
    // While the page has history, Back steps back inside the page instead of leaving the screen.
    if (m_webView && m_webView->history()->canGoBack()) {
        m_webView->back();
        return;
    }
    CloseWeb();
}

void NewTaskViewController::CloseWeb()
{
    NavigationController *nav = navigationController();
    // The screen is popped only while it is on top, and without animation.
    if (nav && nav->topViewController() == this)
        nav->popViewController(false);
}
