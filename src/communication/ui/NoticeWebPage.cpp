/*
 * Limits a web page by isTrusted. Navigations it rejects are refused and reported, new windows are
 * refused, and the web channel is attached only while the current address passes, updated on every
 * address change. Console messages are logged with their query strings and fragments cut off.
 */
#include "communication/ui/NoticeWebPage.h"

#include "core/ApiUrl.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QWebChannel>

namespace {
Q_LOGGING_CATEGORY(lcNoticePage, "tc.communication.notice")
Q_LOGGING_CATEGORY(lcNoticeScript, "tc.communication.notice.js")

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}
} // namespace

NoticeWebPage::NoticeWebPage(const QUrl &serverAddress, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_server(serverAddress)
{
    connect(this, &QWebEnginePage::urlChanged, this, &NoticeWebPage::updateBridge);
}

bool NoticeWebPage::sameOrigin(const QUrl &url, const QUrl &server)
{
    const QString scheme = url.scheme().toLower();
    // Only http and https pass. Beyond that, the scheme, the host (ignoring case) and the
    // effective port must all match, and an empty host fails.
    if (!url.isValid() || !server.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return scheme == server.scheme().toLower() && !url.host().isEmpty() &&
           url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && effectivePort(url) == effectivePort(server);
}

void NoticeWebPage::setBridgeChannel(QWebChannel *channel)
{
    m_channel = channel;
    updateBridge(url());
}

void NoticeWebPage::updateBridge(const QUrl &url)
{
    QWebChannel *wanted = isTrusted(url) ? m_channel.data() : nullptr;
    if (webChannel() != wanted)
        setWebChannel(wanted);
}

bool NoticeWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isTrusted(url)) {
        qCWarning(lcNoticePage) << "refused navigation away from the server:" << redactedUrl(url);
        Q_EMIT navigationRefused(url);
        return false;
    }
    // The channel is in place before the trusted document is created.
    if (isMainFrame)
        updateBridge(url);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *NoticeWebPage::createWindow(WebWindowType)
{
    qCWarning(lcNoticePage) << "refused to open a window from the page";
    return nullptr;
}

void NoticeWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                             int lineNumber, const QString &)
{
    static const QRegularExpression query(QStringLiteral("([a-zA-Z][a-zA-Z0-9+.-]*:[^\\s?#]*)[?#]\\S*"));
    QString text = message;
    text.replace(query, QStringLiteral("\\1"));
    if (level == ErrorMessageLevel)
        qCWarning(lcNoticeScript).noquote() << QStringLiteral("line %1: %2").arg(lineNumber).arg(text);
    else
        qCInfo(lcNoticeScript).noquote() << QStringLiteral("line %1: %2").arg(lineNumber).arg(text);
}
