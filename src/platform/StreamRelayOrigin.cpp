/*
 * Fetches one address from its origin over a TCP or TLS socket of its own and parses the answer as
 * it arrives. start() connects, sendRequest() writes a GET once the connection (or its TLS
 * handshake) is up, and pull() moves socket data through a phase machine (head, then a body framed
 * by length, by chunks or by the close) into m_body, from which the caller takes bytes with
 * read(). The socket is read only while m_body and unparsed input leave room within kOriginBuffer,
 * and each read() that takes bytes queues another pull(). A 401 is answered once, with Basic or
 * Digest, on a new connection. headReady(), readyRead() and finished() report progress.
 */
#include "StreamRelayOrigin.h"
#include "StreamRelay.h"
#include "StreamRelayGate.h"

#include <QCryptographicHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

constexpr qsizetype kOriginBuffer = 512 * 1024; // read from the origin ahead of the player
constexpr qsizetype kOriginHeadLimit = 64 * 1024;
constexpr qsizetype kOriginLineLimit = 4096; // a chunk's size line, a trailer line

bool originHttps(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// A challenge's parameters: name=value or name="quoted value", by commas.
QList<QPair<QByteArray, QByteArray>> challengeParameters(const QByteArray &text)
{
    // Example: `realm="a, b", nonce=xyz` gives (realm, "a, b") and (nonce, "xyz"). A quoted value
    // keeps commas and drops the backslash before an escaped character; an unquoted value runs to
    // the next comma.
    QList<QPair<QByteArray, QByteArray>> parameters;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text.at(at) == ' ' || text.at(at) == ','))
            ++at;
        const qsizetype equals = text.indexOf('=', at);
        // Text with no '=' left ends the parse, so a trailing token without a value is dropped.
        if (equals < 0)
            break;
        const QByteArray name = text.mid(at, equals - at).trimmed().toLower();
        at = equals + 1;
        QByteArray value;
        if (at < text.size() && text.at(at) == '"') {
            for (++at; at < text.size() && text.at(at) != '"'; ++at) {
                if (text.at(at) == '\\' && at + 1 < text.size())
                    ++at;
                value += text.at(at);
            }
            ++at;
        } else {
            const qsizetype comma = text.indexOf(',', at);
            value = text.mid(at, comma < 0 ? -1 : comma - at).trimmed();
            at = comma < 0 ? text.size() : comma;
        }
        parameters.append({name, value});
    }
    return parameters;
}

QByteArray parameter(const QList<QPair<QByteArray, QByteArray>> &parameters, const QByteArray &name)
{
    // The first match wins; a missing name gives an empty value, which callers treat as absent.
    for (const auto &[key, value] : parameters)
        if (key == name)
            return value;
    return {};
}

} // namespace

StreamRelayOrigin::StreamRelayOrigin(const QUrl &url, const Headers &headers, StreamRelayCredentials *credentials,
                                     QNetworkCookieJar *cookies, StreamRelayGate *gate, QObject *parent)
    : QObject(parent), m_url(url), m_request(headers), m_credentials(credentials), m_cookies(cookies), m_gate(gate)
{}

StreamRelayOrigin::~StreamRelayOrigin()
{
    // abort() disconnects the socket first, so tearing it down can't call back into this object
    // while it is being destroyed.
    abort();
}

void StreamRelayOrigin::start()
{
    connectSocket();
}

void StreamRelayOrigin::connectSocket()
{
    // Cut: the relay ends its transfers when it comes to it.
    if (m_gate->isCut())
        return;
    const bool https = originHttps(m_url);
    const quint16 port = quint16(m_url.port(https ? 443 : 80));
    if (https) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, &StreamRelayOrigin::sendRequest);
        socket->connectToHostEncrypted(m_url.host(), port);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &StreamRelayOrigin::sendRequest);
        m_socket->connectToHost(m_url.host(), port);
    }
    // The origin is read only as far as the player takes it.
    m_socket->setReadBufferSize(kOriginBuffer);
    // Both disconnected and errorOccurred lead to closed(), whose m_eof check lets only the first
    // one through.
    connect(m_socket, &QTcpSocket::readyRead, this, &StreamRelayOrigin::pull);
    connect(m_socket, &QTcpSocket::disconnected, this, &StreamRelayOrigin::closed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &StreamRelayOrigin::closed);
}

void StreamRelayOrigin::abort()
{
    if (!m_socket)
        return;
    // The socket is disconnected before abort(), so abort's disconnected signal never reaches
    // closed(). deleteLater() is used because this may run inside one of that socket's own
    // signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void StreamRelayOrigin::sendRequest()
{
    const bool https = originHttps(m_url);
    QString host = m_url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // The host as a client names it: the scheme's own port left out.
    const int port = m_url.port(https ? 443 : 80);
    // A non-default port is appended: https on 8443 gives "host:8443", while https on 443 gives
    // just "host".
    if (port != (https ? 443 : 80))
        host += QLatin1Char(':') + QString::number(port);
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host.toLatin1() + "\r\n";
    const QByteArray answer = authorization();
    // A caller's Authorization header is dropped only when the stored credentials supply their own
    // answer.
    for (const auto &[name, value] : std::as_const(m_request))
        if (answer.isEmpty() || name.compare("authorization", Qt::CaseInsensitive) != 0)
            head += name + ": " + value + "\r\n";
    if (!answer.isEmpty())
        head += "Authorization: " + answer + "\r\n";
    if (m_cookies) {
        QByteArray cookies;
        for (const QNetworkCookie &cookie : m_cookies->cookiesForUrl(m_url))
            cookies += (cookies.isEmpty() ? QByteArray() : QByteArray("; ")) +
                       cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies + "\r\n";
    }
    // One request per connection, so a body without other framing ends where the origin closes
    // (Phase::ToClose).
    head += "Connection: close\r\n\r\n";
    StreamRelay::observe(StreamRelay::Step::Asking, m_url);
    // Out now, or not at all once the relay is cut.
    QTcpSocket *socket = m_socket;
    // The write runs under the gate's lock. Either a cut has already happened, so nothing is sent
    // and the socket is dropped, or cut() waits until the head is out.
    if (!m_gate->unlessCut([socket, &head] {
            socket->write(head);
            socket->flush();
        }))
        abort();
}

QByteArray StreamRelayOrigin::header(const QByteArray &name) const
{
    QByteArray value;
    // Repeated headers are joined with ", ". For example, two Content-Length headers of 5 give "5,
    // 5", and parseHead() takes the part before the first comma.
    for (const auto &[key, text] : m_headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            value += (value.isEmpty() ? QByteArray() : QByteArray(", ")) + text;
    return value;
}

bool StreamRelayOrigin::hasHeader(const QByteArray &name) const
{
    return std::any_of(m_headers.cbegin(), m_headers.cend(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool StreamRelayOrigin::framedByLength() const
{
    // Chunked framing takes precedence over Content-Length, just as in parseHead().
    return m_headDone && hasHeader("content-length") && !header("transfer-encoding").toLower().contains("chunked");
}

QByteArray StreamRelayOrigin::read(qint64 max)
{
    // For example, with 100 bytes in m_body, read(30) returns 30 and leaves 70. m_pullQueued keeps
    // repeated reads from queuing more than one pull().
    const QByteArray out = m_body.left(max);
    m_body.remove(0, out.size());
    // Room again: the origin is read on.
    if (!out.isEmpty() && m_socket && !m_pullQueued) {
        m_pullQueued = true;
        QMetaObject::invokeMethod(this, &StreamRelayOrigin::pull, Qt::QueuedConnection);
    }
    return out;
}

void StreamRelayOrigin::pull()
{
    m_pullQueued = false;
    if (m_finished || !m_socket)
        return;
    const bool hadHead = m_headDone;
    const qsizetype hadBody = m_body.size();
    QTcpSocket *socket = m_socket;
    // Each turn moves at most the free room into m_in and parses. The loop ends when parse() needs
    // more data, the body is done or parsing has failed.
    while (m_phase != Phase::Done && !m_failed) {
        const qsizetype room = kOriginBuffer - m_body.size() - m_in.size();
        if (room > 0 && m_socket->bytesAvailable() > 0)
            m_in += m_socket->read(room);
        if (!parse())
            break;
    }
    // On a 401 answered with credentials, parseHead() has already put a new socket in place. Its
    // own pull() will report the head, so nothing is emitted for the old one.
    if (m_socket != socket)
        return; // a challenge answered: asked again on a new connection
    // A receiver of these signals may have ended the transfer (abort() clears m_socket), so
    // m_socket is checked again after each emit.
    if (!hadHead && m_headDone)
        Q_EMIT headReady();
    if (!m_socket)
        return; // ended meanwhile
    if (m_body.size() > hadBody)
        Q_EMIT readyRead();
    if (!m_socket)
        return;
    if (m_failed)
        return finish(true);
    if (m_phase == Phase::Done)
        return finish(false);
    if (m_eof && m_socket->bytesAvailable() == 0 && !parse()) {
        // The connection is gone: whole only when the close was the body's end.
        if (m_phase == Phase::ToClose)
            return finish(false);
        return finish(true);
    }
}

bool StreamRelayOrigin::parse()
{
    switch (m_phase) {
    case Phase::Head:
        return parseHead();
    case Phase::Length:
    case Phase::ChunkData: {
        // Example: with a chunk size of 0x10 and 6 bytes in m_in, 6 bytes are taken, m_left
        // becomes 10 and the phase stays ChunkData.
        const qsizetype take = qMin<qint64>(m_left, m_in.size());
        if (take == 0)
            return false;
        m_body += m_in.left(take);
        m_in.remove(0, take);
        m_left -= take;
        if (m_left == 0)
            m_phase = m_phase == Phase::Length ? Phase::Done : Phase::ChunkEnd;
        return true;
    }
    case Phase::ToClose:
        if (m_in.isEmpty())
            return false;
        m_body += std::exchange(m_in, {});
        return true;
    case Phase::Chunk:
    case Phase::Trailer: {
        const qsizetype end = m_in.indexOf("\r\n");
        if (end < 0) {
            // A size or trailer line that passes kOriginLineLimit without a CRLF fails the answer
            // instead of growing m_in without bound.
            m_failed = m_in.size() > kOriginLineLimit;
            return false;
        }
        const QByteArray line = m_in.left(end);
        m_in.remove(0, end + 2);
        if (m_phase == Phase::Trailer) {
            if (line.isEmpty())
                m_phase = Phase::Done;
            return true;
        }
        bool ok = false;
        // The chunk size is hex, and any extension after ';' is ignored: "1a;x=y" gives 26.
        m_left = line.split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || m_left < 0) {
            m_failed = true;
            return false;
        }
        // A zero-sized chunk ends the data; trailer lines are then skipped up to the empty line.
        m_phase = m_left == 0 ? Phase::Trailer : Phase::ChunkData;
        return true;
    }
    case Phase::ChunkEnd:
        if (m_in.size() < 2)
            return false;
        // Each chunk's data must be followed by a CRLF; anything else fails the answer.
        if (!m_in.startsWith("\r\n")) {
            m_failed = true;
            return false;
        }
        m_in.remove(0, 2);
        m_phase = Phase::Chunk;
        return true;
    case Phase::Done:
        return false;
    }
    return false;
}

bool StreamRelayOrigin::parseHead()
{
    const qsizetype end = m_in.indexOf("\r\n\r\n");
    if (end < 0) {
        // A head that passes kOriginHeadLimit without its blank line fails the answer.
        m_failed = m_in.size() > kOriginHeadLimit;
        return false;
    }
    // Lines are split on '\n', and trimming removes each '\r'.
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end + 4);
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool ok = false;
    // From "HTTP/1.1 200 OK", the second field gives 200.
    m_status = status.value(1).toInt(&ok);
    if (!status.first().startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 999) {
        m_failed = true;
        return false;
    }
    const QByteArray statusLine = lines.first().trimmed();
    // The reason is whatever follows the second space: "OK" in "HTTP/1.1 200 OK", or empty when
    // there is none.
    const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
    m_reason = reasonAt < 0 ? QByteArray() : statusLine.mid(reasonAt + 1);
    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The phase stays Head, so the next head is parsed in place of this one's headers.
    if (m_status < 200)
        return true; // an interim answer: the real one follows
    keepCookies();
    // A 401 is retried only once per origin object, and only if learnChallenge() found a usable
    // scheme. The false return stops pull()'s loop on the old socket.
    if (m_status == 401 && !m_challenged && m_credentials && learnChallenge()) {
        // Asked again, with the answer to the challenge.
        m_challenged = true;
        abort();
        m_in.clear();
        m_headers.clear();
        m_eof = false;
        connectSocket();
        return false;
    }
    m_headDone = true;
    // 204 and 304 carry no body. Otherwise chunked comes first, then Content-Length, and with
    // neither the body runs until the origin closes.
    if (m_status == 204 || m_status == 304) {
        m_phase = Phase::Done;
    } else if (header("transfer-encoding").toLower().contains("chunked")) {
        m_phase = Phase::Chunk;
    } else if (hasHeader("content-length")) {
        m_left = header("content-length").split(',').first().trimmed().toLongLong(&ok);
        if (!ok || m_left < 0) {
            m_failed = true;
            return false;
        }
        m_phase = m_left == 0 ? Phase::Done : Phase::Length;
    } else {
        m_phase = Phase::ToClose;
    }
    return true;
}

void StreamRelayOrigin::closed()
{
    if (m_eof || !m_socket)
        return;
    m_eof = true;
    pull();
}

void StreamRelayOrigin::finish(bool broken)
{
    if (m_finished)
        return;
    m_finished = true;
    m_broken = broken;
    m_phase = Phase::Done;
    abort();
    Q_EMIT finished();
}

void StreamRelayOrigin::keepCookies()
{
    if (!m_cookies)
        return;
    QList<QNetworkCookie> cookies;
    for (const auto &[name, value] : std::as_const(m_headers))
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            cookies += QNetworkCookie::parseCookies(value);
    if (!cookies.isEmpty())
        m_cookies->setCookiesFromUrl(cookies, m_url);
}

bool StreamRelayOrigin::learnChallenge()
{
    // Digest where offered, else Basic (as a browser chooses).
    QByteArray basic;
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (name.compare("www-authenticate", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray scheme = value.left(value.indexOf(' ')).toLower();
        if (scheme == "digest") {
            // The first six characters, "Digest", are dropped before the parameters are parsed.
            const auto parameters = challengeParameters(value.mid(6));
            const QByteArray algorithm = parameter(parameters, "algorithm").toLower();
            // A Digest challenge without a nonce, or with an algorithm not handled here, is passed
            // over. The next challenge, or a Basic one, may still serve.
            if (parameter(parameters, "nonce").isEmpty() ||
                !(algorithm.isEmpty() || algorithm == "md5" || algorithm == "md5-sess" || algorithm == "sha-256" ||
                  algorithm == "sha-256-sess"))
                continue;
            m_credentials->scheme = "digest";
            m_credentials->digest = parameters;
            // A new nonce restarts the nonce count that authorization() increments.
            m_credentials->count = 0;
            return true;
        }
        if (scheme == "basic")
            basic = value;
    }
    if (basic.isEmpty())
        return false;
    m_credentials->scheme = "basic";
    return true;
}

QByteArray StreamRelayOrigin::authorization() const
{
    if (!m_credentials || m_credentials->scheme.isEmpty())
        return {};
    if (m_credentials->scheme == "basic")
        return "Basic " + (m_credentials->user + QLatin1Char(':') + m_credentials->password).toUtf8().toBase64();
    const auto &challenge = m_credentials->digest;
    const QByteArray algorithm = parameter(challenge, "algorithm");
    // The hash is SHA-256 for "SHA-256" and "SHA-256-sess"; with no algorithm, or with MD5 and
    // MD5-sess, it is MD5.
    const bool sha = algorithm.toLower().startsWith("sha-256");
    const auto hash = [sha](const QByteArray &text) {
        return QCryptographicHash::hash(text, sha ? QCryptographicHash::Sha256 : QCryptographicHash::Md5).toHex();
    };
    const QByteArray realm = parameter(challenge, "realm");
    const QByteArray nonce = parameter(challenge, "nonce");
    const QByteArray uri = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // The counter rises once per answer and is written as 8 hex digits: the first answer after a
    // challenge sends "00000001".
    const QByteArray count = QByteArray::number(++m_credentials->count, 16).rightJustified(8, '0');
    // This follows HTTP Digest: the secret hashes user, realm and password, and the -sess variants
    // hash it again with the nonce and client nonce. The response then combines it with the hash
    // of "GET:" and the target.
    QByteArray secret = hash(m_credentials->user.toUtf8() + ':' + realm + ':' + m_credentials->password.toUtf8());
    if (algorithm.toLower().endsWith("-sess"))
        secret = hash(secret + ':' + nonce + ':' + cnonce);
    const QByteArray asked = hash("GET:" + uri);
    const QList<QByteArray> qops = parameter(challenge, "qop").split(',');
    const bool qop = std::any_of(qops.cbegin(), qops.cend(), [](const QByteArray &q) { return q.trimmed() == "auth"; });
    // The nc and cnonce fields are sent only when the challenge offered qop "auth"; otherwise the
    // response hashes just the secret, the nonce and the target hash.
    const QByteArray response = qop ? hash(secret + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + asked)
                                    : hash(secret + ':' + nonce + ':' + asked);
    QByteArray header = "Digest username=\"" + m_credentials->user.toUtf8() + "\", realm=\"" + realm + "\", nonce=\"" +
                        nonce + "\", uri=\"" + uri + "\", response=\"" + response + '"';
    if (!algorithm.isEmpty())
        header += ", algorithm=" + algorithm;
    if (qop)
        header += ", qop=auth, nc=" + count + ", cnonce=\"" + cnonce + '"';
    if (const QByteArray opaque = parameter(challenge, "opaque"); !opaque.isEmpty())
        header += ", opaque=\"" + opaque + '"';
    return header;
}
