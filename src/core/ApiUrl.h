#pragma once
#include <QString>
#include <QUrl>

// Builds server addresses: the base address setting, "/velmora/mobile/",
// the module, ".action?", the verb, "&tokenId=" and the call's parameters
// in the order the call adds them.
//
// Each call is of one of two kinds, decided here once per call: in the calls
// whose values are escaped, every value (the token, ids, free text) is
// percent-escaped on its own as a UTF-8 query component; in the others the
// token, ids and times go in as they are and only free text is escaped.
class ApiUrl
{
public:
    enum class Values { AsIs, Escaped };
    // The kind of the call named by module and verb ("Common", "getChatToken").
    static Values valuesOf(const QString &module, const QString &verb);

    // An action with "&tokenId=" + the session token as its first parameter.
    static ApiUrl action(const QString &module, const QString &verb);
    // An action with the given token, unescaped (sign-in sends it empty).
    static ApiUrl action(const QString &module, const QString &verb, const QString &token);
    // A server web page: base + "/velmora/" + page (page may carry its own query).
    static QString page(const QString &pageAndQuery);
    static QString base();

    // Ids, times: as they are, or escaped in a call whose values are escaped.
    ApiUrl &raw(const QString &name, const QString &value);
    // Free text: always escaped.
    ApiUrl &text(const QString &name, const QString &value);
    ApiUrl &literal(const QString &tail); // a fixed tail such as "&useUploadFile=1"

    QString toString() const { return m_text; }
    QUrl url() const;

    // Every byte of the UTF-8 form other than A-Z a-z 0-9 - . _ ~ becomes %XX.
    static QString escape(const QString &value);

    // The token an address was written with ("" when it carries none): the
    // session's own token when the address holds it as a call writes it,
    // else the value the address gives back.
    static QString writtenToken(const QUrl &url);

private:
    QString m_text;
    Values m_values = Values::AsIs;
};

// For log lines: the address without its query, so no token, password or
// check code reaches the log.
QString redactedUrl(const QUrl &url);
