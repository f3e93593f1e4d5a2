#pragma once
#include "platform/ui/BaseViewController.h"

class NewTaskBridge;
class QWebChannel;
class ServerWebPage;
class QWebEngineProfile;
class QWebEngineView;

// The server's new-assignment page in a web view. The page creates the
// assignment itself; once it reaches its confirmation page the screen
// closes 3 s later. The page's script reaches the app as `bridge`.
class NewTaskViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit NewTaskViewController(QWidget *parent = nullptr);
    ~NewTaskViewController() override;

    void viewDidLoad() override;

    QWebEngineView *InitwebView();
    void setBridgeForWebView(QWebEngineView *webView);
    void LoadNewTaskWeb();
    // The close rule, after every finished load.
    void webViewDidFinishLoad(QWebEngineView *webView);
    // Back through the page's history, then off the screen.
    void BackToPre();
    void CloseWeb();

    // Whether a top-level address is the confirmation page: the text after
    // its first "?" is exactly "getcreateasmmsgpage".
    static bool isConfirmationAddress(const QString &address);
    // The page's address for the session's token.
    static QUrl pageUrl();

    QWebEngineView *NewTaskWebView() const { return m_webView; }
    ServerWebPage *page() const { return m_page; }
    NewTaskBridge *bridge() const { return m_bridge; }

private:
    QWebEngineView *m_webView = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    ServerWebPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    NewTaskBridge *m_bridge = nullptr;
};
