#pragma once
#include <QString>
#include <QUrl>

// Builds server addresses: the base address setting, "/velmora/mobile/",
// the module, ".action?", the verb, "&tokenId=" and the call's parameters
// in the order the call adds them. Free-text values are percent-escaped one
// by one as UTF-8 query components; ids, times and the token go in as they are.
class ApiUrl
{
public:
    // An action with "&tokenId=" + the session token as its first parameter.
    static ApiUrl action(const QString &module, const QString &verb);
    // An action with the given token (sign-in sends it empty).
    static ApiUrl action(const QString &module, const QString &verb, const QString &token);
    // A server web page: base + "/velmora/" + page (page may carry its own query).
    static QString page(const QString &pageAndQuery);
    static QString base();

    ApiUrl &raw(const QString &name, const QString &value);  // ids, times: as they are
    ApiUrl &text(const QString &name, const QString &value); // free text: escaped
    ApiUrl &literal(const QString &tail);                    // a fixed tail such as "&useUploadFile=1"

    QString toString() const { return m_text; }
    QUrl url() const;

    // Every byte of the UTF-8 form other than A-Z a-z 0-9 - . _ ~ becomes %XX.
    static QString escape(const QString &value);

private:
    QString m_text;
};

// For log lines: the address without its query, so no token, password or
// check code reaches the log.
QString redactedUrl(const QUrl &url);
