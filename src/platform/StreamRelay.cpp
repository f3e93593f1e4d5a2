#include "StreamRelay.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcRelay, "tc.platform.relay")

namespace {

constexpr qsizetype kRelayHeadLimit = 16 * 1024;   // a request's line and headers
constexpr qint64 kRelayBuffer = 512 * 1024;        // held for the player before the origin is read on
constexpr qsizetype kRelayPlaylistLimit = 4 << 20; // a playlist is read whole to be rewritten
const QList<QByteArray> kRelayRequestHeaders = {"range", "accept", "user-agent", "if-range"};
const QList<QByteArray> kRelayReplyHeaders = {"content-type",  "content-length", "content-range", "accept-ranges",
                                              "last-modified", "etag",           "cache-control", "expires"};

// An address's scheme, host and port (the scheme's own when none is named).
QUrl relayOrigin(const QUrl &url)
{
    QUrl origin;
    const QString scheme = url.scheme().toLower();
    origin.setScheme(scheme);
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(scheme == QLatin1String("https") ? 443 : 80));
    return origin;
}

bool relaySameOrigin(const QUrl &url, const QUrl &origin)
{
    return relayOrigin(url) == origin;
}

// An address's path and query, from its root.
QByteArray relayPath(const QUrl &url)
{
    QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

// One address in a playlist, through the relay when it names the origin.
QByteArray relayAddress(const QByteArray &address, const QUrl &origin, const QByteArray &base)
{
    const QByteArray trimmed = address.trimmed();
    if (trimmed.startsWith("//")) {
        const QUrl url = QUrl::fromEncoded(origin.scheme().toLatin1() + ':' + trimmed);
        if (!relaySameOrigin(url, origin))
            return address;
        return base + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    }
    if (trimmed.startsWith('/'))
        return base + trimmed;
    const QUrl url = QUrl::fromEncoded(trimmed);
    if (url.isRelative() || !relaySameOrigin(url, origin))
        return address;
    return base + relayPath(url);
}

QByteArray relayReason(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

} // namespace

// One request of the player: its connection, and the origin's answer.
class StreamRelay::Transfer : public QObject
{
public:
    Transfer(StreamRelay *relay, QTcpSocket *socket) : QObject(relay), m_relay(relay), m_socket(socket)
    {
        relay->m_transfers.insert(this);
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Transfer::readRequest);
        connect(socket, &QTcpSocket::bytesWritten, this, &Transfer::pump);
        connect(socket, &QTcpSocket::disconnected, this, &Transfer::end);
        connect(socket, &QTcpSocket::errorOccurred, this, &Transfer::end);
    }

    ~Transfer() override { m_relay->m_transfers.remove(this); }

    // At once: the origin's transfer and the player's connection (also one
    // that is still handing over the end of an answer).
    void end()
    {
        m_ended = true;
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

private:
    void readRequest()
    {
        if (m_reply || m_ended)
            return;
        m_head += m_socket->readAll();
        const qsizetype endOfHead = m_head.indexOf("\r\n\r\n");
        if (endOfHead < 0) {
            if (m_head.size() > kRelayHeadLimit)
                answer(400);
            return;
        }
        const QList<QByteArray> lines = m_head.left(endOfHead).split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() != 3)
            return answer(400);
        const QByteArray &method = request.at(0);
        if (method != "GET" && method != "HEAD")
            return answer(405);
        // Only "/<key>/…": the rest is the path (and query) at the origin.
        const QByteArray prefix = '/' + m_relay->m_key + '/';
        const QByteArray &target = request.at(1);
        if (!target.startsWith(prefix))
            return answer(404);
        const QUrl url =
            QUrl::fromEncoded(m_relay->m_origin.toEncoded() + target.mid(prefix.size() - 1), QUrl::StrictMode);
        if (!url.isValid() || !relaySameOrigin(url, m_relay->m_origin))
            return answer(400);
        m_playlistPath = url.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
                         url.path().endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive);

        QNetworkRequest upstream(url);
        // A redirect is followed only within the origin.
        upstream.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        // The body as the origin sends it, its length included.
        upstream.setRawHeader("Accept-Encoding", "identity");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (kRelayRequestHeaders.contains(name))
                upstream.setRawHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        m_reply = method == "HEAD" ? m_relay->m_network->head(upstream) : m_relay->m_network->get(upstream);
        m_reply->setReadBufferSize(kRelayBuffer);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::headersArrived);
        connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::pump);
        connect(m_reply, &QNetworkReply::finished, this, &Transfer::finished);
    }

    void headersArrived()
    {
        if (m_headSent || !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        m_playlist = m_playlistPath || m_reply->header(QNetworkRequest::ContentTypeHeader)
                                           .toString()
                                           .contains(QLatin1String("mpegurl"), Qt::CaseInsensitive);
        if (!m_playlist)
            sendHead(-1);
    }

    void sendHead(qint64 length)
    {
        m_headSent = true;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                          m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
        for (const auto &[name, value] : m_reply->rawHeaderPairs()) {
            const QByteArray lower = name.toLower();
            if (!kRelayReplyHeaders.contains(lower) || (length >= 0 && lower == "content-length"))
                continue;
            head += name + ": " + value + "\r\n";
        }
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
    }

    // The origin's bytes on to the player, as far as it takes them.
    void pump()
    {
        if (m_ended || !m_reply || !m_headSent || m_playlist)
            return;
        while (m_reply->bytesAvailable() > 0 && m_socket->bytesToWrite() < kRelayBuffer)
            m_socket->write(m_reply->read(kRelayBuffer - m_socket->bytesToWrite()));
        if (m_reply->isFinished() && m_reply->bytesAvailable() == 0 && m_socket->bytesToWrite() == 0)
            close();
    }

    void finished()
    {
        if (m_ended)
            return;
        const bool answered = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (!answered) {
            // No answer from the origin (refused, broken off, a redirect
            // away from it): the player hears of it at once.
            qCInfo(lcRelay) << "origin gave no answer, error" << int(m_reply->error());
            if (!m_headSent)
                return answer(502);
            return end();
        }
        if (m_playlist && !m_headSent) {
            QByteArray body = m_reply->readAll();
            if (m_reply->error() == QNetworkReply::NoError && body.startsWith("#EXTM3U"))
                body = rewritePlaylist(body, m_relay->m_origin, m_relay->base());
            sendHead(body.size());
            m_socket->write(body);
            m_playlist = false;
            return close();
        }
        if (m_reply->error() != QNetworkReply::NoError && m_reply->error() < QNetworkReply::ContentAccessDenied) {
            // Broken off in the middle: so is the player's copy.
            return end();
        }
        pump();
    }

    void close()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        m_socket->disconnect(this);
        // Gone once what is written has left.
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    }

    void answer(int status)
    {
        const QByteArray reason = relayReason(status);
        m_headSent = true;
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        close();
    }

    StreamRelay *m_relay;
    QTcpSocket *m_socket;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_head;
    bool m_playlistPath = false;
    bool m_playlist = false;
    bool m_headSent = false;
    bool m_ended = false;
};

StreamRelay::StreamRelay(const QUrl &stream, QObject *parent)
    : QObject(parent), m_stream(stream), m_server(new QTcpServer(this)), m_network(new QNetworkAccessManager(this))
{
    m_origin = relayOrigin(stream);
    // A key of its own in every address: a port used again later by another
    // relay answers none of this one's requests.
    const quint64 words[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    m_key = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    connect(m_server, &QTcpServer::newConnection, this, &StreamRelay::accept);
    if (!relays(stream) || !m_server->listen(QHostAddress::LocalHost))
        qCWarning(lcRelay) << "relay not listening";
}

StreamRelay::~StreamRelay()
{
    cut();
    const QSet<Transfer *> transfers = m_transfers;
    qDeleteAll(transfers);
}

bool StreamRelay::relays(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QByteArray StreamRelay::base() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server->serverPort()) + '/' + m_key;
}

QUrl StreamRelay::address() const
{
    if (m_cut || !m_server->isListening())
        return {};
    return QUrl::fromEncoded(base() + relayPath(m_stream));
}

void StreamRelay::cut()
{
    if (m_cut)
        return;
    m_cut = true;
    m_server->close();
    const QSet<Transfer *> transfers = m_transfers;
    for (Transfer *transfer : transfers)
        transfer->end();
}

void StreamRelay::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_cut) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new Transfer(this, socket);
    }
}

QByteArray StreamRelay::rewritePlaylist(const QByteArray &playlist, const QUrl &origin, const QByteArray &base)
{
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
    QList<QByteArray> lines = playlist.split('\n');
    for (QByteArray &line : lines) {
        const bool cr = line.endsWith('\r');
        QByteArray text = cr ? line.chopped(1) : line;
        if (text.trimmed().isEmpty())
            continue;
        if (text.startsWith('#')) {
            // Tags name addresses in their URI attribute (keys, maps, renditions).
            QString tag = QString::fromUtf8(text);
            QString out;
            qsizetype from = 0;
            for (auto it = uriAttribute.globalMatch(tag); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                out += tag.mid(from, match.capturedStart(1) - from);
                out += QString::fromUtf8(relayAddress(match.captured(1).toUtf8(), origin, base));
                from = match.capturedEnd(1);
            }
            if (from == 0)
                continue;
            out += tag.mid(from);
            text = out.toUtf8();
        } else {
            text = relayAddress(text, origin, base);
        }
        line = cr ? text + '\r' : text;
    }
    return lines.join('\n');
}
