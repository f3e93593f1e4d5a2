#pragma once
#include "platform/ui/BaseViewController.h"

#include <QUrl>

class QWebEngineView;

// A pushed screen that shows one web page under a title, loaded afresh each
// time the screen comes into view. The caller sets the title and the
// address before pushing it.
class WebViewViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit WebViewViewController(QWidget *parent = nullptr);
    ~WebViewViewController() override;

    void setUrl(const QUrl &url) { m_url = url; }
    QUrl url() const { return m_url; }
    void setMTitle(const QString &title) { m_title = title; }
    QString mTitle() const { return m_title; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void LoadStuWeb();
    void BackToPre();

    QWebEngineView *StuDetailWebView() const { return m_webView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWebEngineView *m_webView = nullptr;
    QUrl m_url;
    QString m_title;
};
