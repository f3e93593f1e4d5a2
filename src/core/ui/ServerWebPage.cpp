/*
 * Keeps a web page within the server's origin and ties the script bridge to that origin.
 * acceptNavigationRequest checks every navigation, in any frame, with sameOrigin: it refuses, logs
 * and signals foreign addresses, and for a trusted main-frame navigation it sets the bridge before
 * the load begins. urlChanged runs updateBridge again, so the channel is offered or withdrawn
 * whenever the address changes. installBridge injects the bridge script and then sets the channel.
 * Console output is logged with URL queries and fragments cut off.
 */
#include "core/ui/ServerWebPage.h"

#include "core/ApiUrl.h"
#include "platform/ui/InputGate.h"

#include <QFile>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {
int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}
} // namespace

ServerWebPage::ServerWebPage(const QUrl &serverAddress, QWebEngineProfile *profile, LogCategory log,
                             LogCategory scriptLog, QObject *parent)
    : QWebEnginePage(profile, parent), m_server(serverAddress), m_log(log), m_scriptLog(scriptLog)
{
    connect(this, &QWebEnginePage::urlChanged, this, &ServerWebPage::updateBridge);
}

bool ServerWebPage::sameOrigin(const QUrl &url, const QUrl &server)
{
    const QString scheme = url.scheme().toLower();
    // Invalid addresses and every scheme but http or https, such as file: or data:, are never
    // trusted.
    if (!url.isValid() || !server.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    // An empty host is refused even when the server's host is empty too.
    return scheme == server.scheme().toLower() && !url.host().isEmpty() &&
           url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(server);
}

void ServerWebPage::setBridgeChannel(QWebChannel *channel)
{
    m_channel = channel;
    updateBridge(url());
}

void ServerWebPage::installBridge(QWebChannel *channel, const QString &name, const QString &resource)
{
    QString source;
    // Both files are joined in this order into one script; a file that does not open is logged and
    // left out, and the other still goes in.
    for (const QString &file : {QStringLiteral(":/qtwebchannel/qwebchannel.js"), resource}) {
        QFile script(file);
        if (script.open(QIODevice::ReadOnly))
            source += QString::fromUtf8(script.readAll()) + QLatin1Char('\n');
        else
            qCWarning(m_log) << "missing script resource" << qUtf8Printable(file);
    }
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    // Inserted once into the page's collection, it runs as each main-frame document is created, in
    // the main world, before the page's own scripts.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
    // Offering the channel straight away lets the current address decide at once whether the
    // bridge is registered.
    setBridgeChannel(channel);
}

QWebEngineView *ServerWebPage::showIn(QWidget *host)
{
    auto *view = new QWebEngineView(host);
    view->setPage(this);
    // A page that loads while she looks (the list again, on coming back)
    // puts other content where she saw the old: a tap on it waits until she
    // has seen it.
    connect(view, &QWebEngineView::loadFinished, view, [view](bool) { InputGate::rowsMoved(view); });
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return view;
}

void ServerWebPage::updateBridge(const QUrl &url)
{
    // An untrusted address, or a channel already destroyed (the QPointer reads null), both give
    // null, which takes the bridge down.
    QWebChannel *wanted = isTrusted(url) ? m_channel.data() : nullptr;
    if (webChannel() != wanted)
        setWebChannel(wanted);
}

bool ServerWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isTrusted(url)) {
        qCWarning(m_log) << "refused navigation away from the server:" << redactedUrl(url);
        Q_EMIT navigationRefused(url);
        return false;
    }
    // The bridge is in place before the trusted document is created.
    if (isMainFrame)
        updateBridge(url);
    // Trusted navigations in subframes go on without touching the bridge.
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *ServerWebPage::createWindow(WebWindowType)
{
    // Returning null means no window opens, whatever the page asks for.
    qCWarning(m_log) << "refused to open a window from the page";
    return nullptr;
}

void ServerWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                             int lineNumber, const QString &)
{
    static const QRegularExpression query(QStringLiteral("([a-zA-Z][a-zA-Z0-9+.-]*:[^\\s?#]*)[?#]\\S*"));
    QString text = message;
    text.replace(query, QStringLiteral("\\1"));
    if (level == ErrorMessageLevel)
        qCWarning(m_scriptLog).noquote() << QStringLiteral("line %1: %2").arg(lineNumber).arg(text);
    else
        qCInfo(m_scriptLog).noquote() << QStringLiteral("line %1: %2").arg(lineNumber).arg(text);
}
