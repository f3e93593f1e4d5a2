#pragma once
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class QWebChannel;
class QWebEngineView;

// A page of the school's server shown in a screen. It navigates only within
// the origin (scheme, host and port) of the server setting, in its main frame
// and in its frames alike; anything else is refused and opened nowhere, and
// it opens no windows. The script bridge is registered only while the page
// shows an address of that origin.
class ServerWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // A logging category as Q_LOGGING_CATEGORY defines it.
    using LogCategory = const QLoggingCategory &(*)();

    // `log` hears refused navigations and windows, `scriptLog` the page's console.
    ServerWebPage(const QUrl &serverAddress, QWebEngineProfile *profile, LogCategory log, LogCategory scriptLog,
                  QObject *parent = nullptr);

    // Whether `url` lies in the origin of `server`: http or https, the same
    // host (ignoring case) and the same port (the scheme's default when none
    // is written).
    static bool sameOrigin(const QUrl &url, const QUrl &server);
    bool isTrusted(const QUrl &url) const { return sameOrigin(url, m_server); }

    // The channel to offer the page's script while its address is trusted.
    void setBridgeChannel(QWebChannel *channel);
    bool bridgeRegistered() const { return webChannel() != nullptr; }
    // Offers `channel` as above and has every main-frame document run, as it
    // is created, qwebchannel.js and then the script of `resource` (a script
    // named `name`). A missing resource is logged and left out.
    void installBridge(QWebChannel *channel, const QString &name, const QString &resource);

    // A web view filling `host` (no margins) that shows this page. Each
    // page it finishes loading counts as rows moved in it for her taps
    // (InputGate::rowsMoved): other content now lies where she saw the old.
    QWebEngineView *showIn(QWidget *host);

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
    LogCategory m_log;
    LogCategory m_scriptLog;
};
