#pragma once
#include <QWebEngineView>

class QWebEngineProfile;

// The app's web view. Its pages live in a profile of their own that is off
// the record: the HTTP cache, cookies and visited links stay in memory and
// go with the view. The server's pages carry the session token in their
// addresses, so nothing of them may reach the disk.
class WebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    QWebEngineProfile *profile() const { return m_profile; }

private:
    QWebEngineProfile *m_profile;
    QWebEnginePage *m_page;
};
