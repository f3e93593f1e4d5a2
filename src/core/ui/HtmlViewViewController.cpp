/*
 * Hosts a web view that fills the screen, reloads its address whenever the screen is about to
 * appear, and titles the navigation item from the page's document.title once a load succeeds.
 */
#include "core/ui/HtmlViewViewController.h"

#include "core/ui/Common.h"
#include "core/ui/WebView.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

HtmlViewViewController::HtmlViewViewController(QWidget *parent) : BaseViewController(parent)
{}

HtmlViewViewController::~HtmlViewViewController() = default;

void HtmlViewViewController::initUrl(const QUrl &url)
{
    m_url = url;
}

void HtmlViewViewController::viewDidLoad()
{
    Common::SetBackButton(this, &HtmlViewViewController::BackToPre);

    m_webView = new WebView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    // A failed load leaves the previous title in place.
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            webViewDidFinishLoad(m_webView);
    });
}

void HtmlViewViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    LoadHtmlWebView();
}

void HtmlViewViewController::LoadHtmlWebView()
{
    // The web view is made in viewDidLoad, so the view must be loaded before load() is called on
    // it.
    loadViewIfNeeded();
    m_webView->load(m_url);
}

void HtmlViewViewController::webViewDidFinishLoad(QWebEngineView *webView)
{
    if (!webView || webView != m_webView)
        return;
    // The script result arrives later; the guard drops it if the controller has been destroyed in
    // the meantime.
    QPointer<HtmlViewViewController> self(this);
    m_webView->page()->runJavaScript(QStringLiteral("document.title"), [self](const QVariant &title) {
        if (self)
            self->navigationItem()->setTitle(title.toString());
    });
}

void HtmlViewViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
