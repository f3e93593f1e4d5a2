#pragma once
#include "platform/ui/BaseViewController.h"

#include <QUrl>

class QWebEngineView;

// The in-app web page for one address, titled with the page's own title and
// loaded anew every time it is about to appear.
class HtmlViewViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit HtmlViewViewController(QWidget *parent = nullptr);
    ~HtmlViewViewController() override;

    // Stores the page's address; callers then push the screen, animated.
    void initUrl(const QUrl &url);
    QUrl HtmlUrl() const { return m_url; }
    QWebEngineView *HtmlWebView() const { return m_webView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void LoadHtmlWebView();
    void webViewDidFinishLoad(QWebEngineView *webView);
    void BackToPre();

private:
    QWebEngineView *m_webView = nullptr;
    QUrl m_url;
};
