#pragma once
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class QWebChannel;

// The notice page. It belongs to the school's server: it navigates only
// within the origin (scheme, host and port) of the server setting, in its
// main frame and its frames alike, and opens no windows. The channel is
// offered only while the page shows an address of that origin.
class NoticeWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    NoticeWebPage(const QUrl &serverAddress, QWebEngineProfile *profile, QObject *parent = nullptr);

    // http or https, the same host (ignoring case) and the same port.
    static bool sameOrigin(const QUrl &url, const QUrl &server);
    bool isTrusted(const QUrl &url) const { return sameOrigin(url, m_server); }

    void setBridgeChannel(QWebChannel *channel);
    bool bridgeRegistered() const { return webChannel() != nullptr; }

Q_SIGNALS:
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    // The page's console goes to the log without any address's query.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void updateBridge(const QUrl &url);

    QUrl m_server;
    QPointer<QWebChannel> m_channel;
};
