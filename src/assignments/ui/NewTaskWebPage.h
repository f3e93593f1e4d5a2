#pragma once
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class QWebChannel;

// The page of the new-assignment screen. It belongs to the school's server:
// it navigates only within the origin (scheme, host and port) of the server
// setting, in its main frame and in its frames alike; anything else is
// refused and opened nowhere, and it opens no windows. The script bridge
// is registered only while the page shows an address of that origin.
class NewTaskWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    NewTaskWebPage(const QUrl &serverAddress, QWebEngineProfile *profile, QObject *parent = nullptr);

    // Whether `url` lies in the origin of `server`: http or https, the same
    // host (ignoring case) and the same port (the scheme's default when none
    // is written).
    static bool sameOrigin(const QUrl &url, const QUrl &server);
    bool isTrusted(const QUrl &url) const { return sameOrigin(url, m_server); }

    // The channel to offer the page's script while its address is trusted.
    void setBridgeChannel(QWebChannel *channel);
    bool bridgeRegistered() const { return webChannel() != nullptr; }

Q_SIGNALS:
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    // The page's console goes to the log with every address's query cut off.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void updateBridge(const QUrl &url);

    QUrl m_server;
    QPointer<QWebChannel> m_channel;
};
