#include "administration/ui/WebViewViewController.h"

#include "core/ui/Common.h"
#include "platform/ui/NavigationController.h"

#include <QPushButton>
#include <QWebEngineView>

WebViewViewController::WebViewViewController(QWidget *parent) : BaseViewController(parent)
{}

WebViewViewController::~WebViewViewController() = default;

void WebViewViewController::viewDidLoad()
{
    QPushButton *back = Common::GetButtonWithPic(QStringLiteral("NavBtn_back.png"));
    connect(back, &QPushButton::clicked, this, &WebViewViewController::BackToPre);
    navigationItem()->setLeftBarButton(back);
    m_webView = new QWebEngineView(this);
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
    loadViewIfNeeded();
    navigationItem()->setTitle(m_title);
    m_webView->load(m_url);
}

void WebViewViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
