/*
 * A pushed screen whose web view fills it and follows its size. Each appearance sets the bar title
 * and loads the stored address again. The back button pops the navigation stack.
 */
#include "administration/ui/WebViewViewController.h"

#include "core/ui/Common.h"
#include "core/ui/WebView.h"
#include "platform/ui/NavigationController.h"

#include <QPushButton>

WebViewViewController::WebViewViewController(QWidget *parent) : BaseViewController(parent)
{}

WebViewViewController::~WebViewViewController() = default;

void WebViewViewController::viewDidLoad()
{
    Common::SetBackButton(this, &WebViewViewController::BackToPre);
    m_webView = new WebView(this);
    m_webView->setGeometry(rect());
}

void WebViewViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (m_webView)
        m_webView->setGeometry(rect());
}

void WebViewViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    LoadStuWeb();
}

void WebViewViewController::LoadStuWeb()
{
    // This makes sure viewDidLoad has created the web view before it is loaded, even when the
    // method is called before the screen has appeared.
    loadViewIfNeeded();
    navigationItem()->setTitle(m_title);
    m_webView->load(m_url);
}

void WebViewViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
