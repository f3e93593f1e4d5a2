#include "ApiUrl.h"
#include "Helper.h"
#include "platform/AppSettings.h"

#include <QSet>
#include <QUrlQuery>

ApiUrl::Values ApiUrl::valuesOf(const QString &module, const QString &verb)
{
    // The GET calls whose values are escaped; every other call (the
    // teacher information, the assignment calls, the downloads and uploads,
    // the form posts) takes them as they are. The class circle and class
    // administration calls escape their free text only: ids and the token go
    // in unchanged there (a list of ids keeps its commas).
    static const QSet<QString> escaped = {
        QStringLiteral("TeacherInfo.getUsersStudentList"),
        QStringLiteral("TeacherInfo.getCellPhone"),
        QStringLiteral("Common.getInitAllMessageCount"),
        QStringLiteral("Common.getChatToken"),
        QStringLiteral("Common.getCameraList"),
        QStringLiteral("Common.changePwd"),
        QStringLiteral("Common.sendUnbindCellPhoneCheckCode"),
        QStringLiteral("Common.checkUnbindCellPhoneCheckCode"),
        QStringLiteral("Common.sendBindCellPhoneCheckCode"),
        QStringLiteral("Common.bindCellPhoneCheckCode"),
        QStringLiteral("Common.getCagetInfo"),
        QStringLiteral("Common.getLibraryByCate2"),
        QStringLiteral("Common.getLibraryByCate3"),
        QStringLiteral("Common.getHottestLibrarySearchTopics"),
        QStringLiteral("Common.getSearchResults"),
        QStringLiteral("Common.getFavouredLibraryList"),
        QStringLiteral("Common.getDownloadedLibraryList"),
        QStringLiteral("Common.favourLibrary"),
    };
    return escaped.contains(module + QLatin1Char('.') + verb) ? Values::Escaped : Values::AsIs;
}

QString ApiUrl::base()
{
    return AppSettings::instance().server;
}

ApiUrl ApiUrl::action(const QString &module, const QString &verb)
{
    return action(module, verb, Helper::shared().tokenId);
}

ApiUrl ApiUrl::action(const QString &module, const QString &verb, const QString &token)
{
    ApiUrl u;
    u.m_values = valuesOf(module, verb);
    u.m_text = base() + QStringLiteral("/velmora/mobile/") + module + QStringLiteral(".action?") + verb +
               QStringLiteral("&tokenId=") + (u.m_values == Values::Escaped ? escape(token) : token);
    return u;
}

QString ApiUrl::page(const QString &pageAndQuery)
{
    return base() + QStringLiteral("/velmora/") + pageAndQuery;
}

ApiUrl &ApiUrl::raw(const QString &name, const QString &value)
{
    m_text += QLatin1Char('&') + name + QLatin1Char('=') + (m_values == Values::Escaped ? escape(value) : value);
    return *this;
}

ApiUrl &ApiUrl::text(const QString &name, const QString &value)
{
    m_text += QLatin1Char('&') + name + QLatin1Char('=') + escape(value);
    return *this;
}

ApiUrl &ApiUrl::literal(const QString &tail)
{
    m_text += tail;
    return *this;
}

QUrl ApiUrl::url() const
{
    // The text is already escaped where it must be; TolerantMode only fixes
    // characters a URL cannot hold (such as a blank in an id).
    return QUrl(m_text, QUrl::TolerantMode);
}

QString ApiUrl::escape(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = value.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (unsigned char c : utf8) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (keep) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0xF]);
        }
    }
    return out;
}

QString ApiUrl::writtenToken(const QUrl &url)
{
    const QString key = QStringLiteral("tokenId");
    const QUrlQuery query(url);
    if (!query.hasQueryItem(key))
        return {};
    // An address gives its values back decoded, and a call that takes its
    // values as they are wrote the token unescaped: a token holding "%41"
    // would be read back as another one. So the session's token, written
    // either way, is recognised by what it makes of an address.
    const QString sent = query.queryItemValue(key, QUrl::FullyEncoded);
    const QString session = Helper::shared().tokenId;
    for (const QString &written : {session, escape(session)}) {
        const QUrlQuery alone(QUrl(QLatin1Char('?') + key + QLatin1Char('=') + written, QUrl::TolerantMode));
        if (alone.queryItemValue(key, QUrl::FullyEncoded) == sent)
            return session;
    }
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString redactedUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment).toString();
}
