#pragma once
#include "platform/ui/BaseViewController.h"

#include <QPointer>
#include <QUrl>

class NoticeBridge;
class QPushButton;
class QWebChannel;
class ServerWebPage;
class QWebEngineProfile;
class QWebEngineView;

// The notices screen "通知": the server's page of the teacher's notices in a
// web view, loaded afresh at every appearance. The page decides the right
// bar button through its native function jsFunctionIsShowADDFabuDel(add,
// publish, delete): the add button opens the notice composer, the delete
// button runs the page's deleteNotification(), the publish button does
// nothing. Back steps through the page's history, then returns home.
class NoticeMViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit NoticeMViewController(QWidget *parent = nullptr);
    ~NoticeMViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setBridgeForWebView(QWebEngineView *webView);
    void webViewDidFinishLoad(bool ok);
    // The page's flags; the first that holds wins: add, delete, publish.
    void jsFunctionIsShowADD(bool add, bool fabu, bool del);
    void FaBu();
    void DeleteNoti();
    void AddNotiView();
    void LoadNotcieWeb();
    void BackToMainPage();

    // The page's address for the session's token.
    static QUrl pageUrl();
    // Empties the page's HTTP cache and the request layer's disk cache,
    // which stays at size 0 from then on.
    void clearCaches();

    enum class RightButton { None, Add, Delete, Publish };
    RightButton rightButton() const { return m_right; }
    QWebEngineView *NoticeWebView() const { return m_webView; }
    ServerWebPage *page() const { return m_page; }
    NoticeBridge *bridge() const { return m_bridge; }
    bool goback() const { return m_goback; }
    int loadsFinished() const { return m_loadsFinished; }

Q_SIGNALS:
    void loadFinished(bool ok);
    void deleteRan(const QVariant &result);

private:
    QWebEngineView *m_webView = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    ServerWebPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    NoticeBridge *m_bridge = nullptr;
    QPointer<QPushButton> m_rightButton;
    RightButton m_right = RightButton::None;
    bool m_goback = false;
    int m_loadsFinished = 0;
};
