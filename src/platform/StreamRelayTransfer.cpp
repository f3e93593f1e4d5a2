#include "StreamRelayTransfer.h"
#include "Dispatch.h"
#include "StreamRelay.h"
#include "StreamRelayGate.h"
#include "StreamRelayServer.h"
#include "StreamRelayOrigin.h"
#include "StreamRelayPlaylist.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)

namespace {

constexpr qsizetype kTransferHeadLimit = 16 * 1024; // a request's line and headers
constexpr qint64 kTransferBuffer = 512 * 1024;      // held for the player before the origin is read on
constexpr qsizetype kTransferSniff = 2048;          // the first bytes that tell a playlist
constexpr qsizetype kTransferSlice = 64 * 1024;     // of a playlist, read and rewritten in one step

// The origin's headers a playlist's answer leaves out: its text is not the
// origin's.
const QList<QByteArray> kPlaylistDropped = {"content-length", "content-encoding", "content-range", "accept-ranges",
                                            "content-md5"};

// Headers of one connection, never passed on (nor those its Connection
// header names).
const QList<QByteArray> kHopByHop = {
    "connection", "keep-alive",         "proxy-connection",   "te", "trailer", "transfer-encoding",
    "upgrade",    "proxy-authenticate", "proxy-authorization"};

QList<QByteArray> connectionTokens(const QByteArray &value)
{
    QList<QByteArray> tokens;
    for (const QByteArray &token : value.split(','))
        if (!token.trimmed().isEmpty())
            tokens.append(token.trimmed().toLower());
    return tokens;
}

bool validHeaderName(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name)
        if (c <= ' ' || c >= 127 || c == ':')
            return false;
    return true;
}

QByteArray transferReason(int status)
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

StreamRelayTransfer::StreamRelayTransfer(StreamRelayServer *relay, QTcpSocket *socket, int own)
    : QObject(relay), m_relay(relay), m_socket(socket), m_own(own), m_headTimer(new QTimer(this))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &StreamRelayTransfer::readRequest);
    connect(socket, &QTcpSocket::bytesWritten, this, &StreamRelayTransfer::pump);
    connect(socket, &QTcpSocket::disconnected, this, &StreamRelayTransfer::end);
    connect(socket, &QTcpSocket::errorOccurred, this, &StreamRelayTransfer::end);
    // Its request head comes at once, or the connection goes.
    m_headTimer->setSingleShot(true);
    connect(m_headTimer, &QTimer::timeout, this, &StreamRelayTransfer::end);
    m_headTimer->start(Dispatch::scaled(StreamRelay::headTimeoutMs));
}

StreamRelayTransfer::~StreamRelayTransfer()
{
    forget();
}

void StreamRelayTransfer::forget()
{
    if (!m_listed)
        return;
    m_listed = false;
    m_relay->m_transfers.removeOne(this);
    m_relay->m_gate->close(m_own);
}

void StreamRelayTransfer::end()
{
    if (m_gone)
        return;
    m_gone = true;
    m_phase = Phase::Done;
    m_headTimer->stop();
    dropOrigin();
    m_socket->disconnect(this);
    m_socket->abort();
    forget();
    deleteLater();
}

void StreamRelayTransfer::readRequest()
{
    if (m_phase != Phase::Head) {
        m_socket->readAll(); // nothing more is read from the player
        return;
    }
    m_head += m_socket->readAll();
    const qsizetype endOfHead = m_head.indexOf("\r\n\r\n");
    if (endOfHead < 0) {
        if (m_head.size() > kTransferHeadLimit)
            answer(400);
        return;
    }
    m_headTimer->stop();
    m_phase = Phase::Asking;
    const QList<QByteArray> lines = m_head.left(endOfHead).split('\n');
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3)
        return answer(400);
    m_http11 = request.at(2) != "HTTP/1.0";
    const QByteArray &method = request.at(0);
    if (method != "GET" && method != "HEAD")
        return answer(405);
    // Only "/<key>/…": the rest names the origin and the path there.
    bool keyed = false;
    m_target = request.at(1);
    const QUrl url = m_relay->originOf(m_target, &keyed);
    if (!keyed)
        return answer(404);
    if (!url.isValid())
        return answer(400);
    Headers headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && validHeaderName(line.left(colon).trimmed()))
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    ask(method, url, headers);
}

void StreamRelayTransfer::ask(const QByteArray &method, const QUrl &url, const Headers &headers)
{
    // The player's headers pass, but for those of its connection to the
    // relay and the relay's own address.
    QList<QByteArray> dropped = kHopByHop;
    // Nor its cookies: the player keeps them for the relay, which stands for
    // every origin; each origin's own go with the relay's request (see
    // StreamRelayOrigin).
    dropped << "host"
            << "content-length"
            << "expect"
            << "cookie"
            << "cookie2";
    for (const auto &[name, value] : headers)
        if (name.toLower() == "connection")
            dropped << connectionTokens(value);
    Headers upstream;
    bool encoding = false;
    for (const auto &[name, value] : headers) {
        if (dropped.contains(name.toLower()))
            continue;
        encoding = encoding || name.toLower() == "accept-encoding";
        upstream.append(qMakePair(name, value));
    }
    // The body as the origin sends it, its length included, unless the
    // player asks for another encoding.
    if (!encoding)
        upstream.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
    const QString path = url.path();
    m_named = path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
              path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive);
    // A HEAD is asked as a GET: the first bytes tell a playlist, whose head
    // is the relay's, not the origin's. A redirect is not followed: it goes
    // back to the player (see answerRedirect()).
    m_headOnly = method == "HEAD";
    m_reply = new StreamRelayOrigin(m_relay->upstream(url), upstream, m_relay->credentialsFor(url),
                                    m_relay->cookiesFor(url), m_relay->m_gate.get(), this);
    connect(m_reply, &StreamRelayOrigin::headReady, this, &StreamRelayTransfer::originHead);
    connect(m_reply, &StreamRelayOrigin::readyRead, this, &StreamRelayTransfer::originData);
    connect(m_reply, &StreamRelayOrigin::finished, this, &StreamRelayTransfer::originFinished);
    m_reply->start();
}

void StreamRelayTransfer::dropOrigin()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void StreamRelayTransfer::originHead()
{
    if (m_phase != Phase::Asking || !m_reply->hasHead())
        return;
    const int status = m_reply->status();
    const QByteArray location = m_reply->header("location");
    if (status >= 300 && status < 400 && !location.isEmpty())
        return answerRedirect(m_reply->url().resolved(QUrl::fromEncoded(location)));
    decide();
}

void StreamRelayTransfer::originData()
{
    switch (m_phase) {
    case Phase::Asking:
        if (!m_reply->hasHead())
            return;
        m_held += m_reply->read(kTransferSniff - m_held.size());
        return decide();
    case Phase::Playlist:
        return scheduleRewrite();
    case Phase::Body:
        return pump();
    default:
        return;
    }
}

void StreamRelayTransfer::originFinished()
{
    if (m_phase == Phase::Done || m_phase == Phase::Head)
        return;
    m_finished = true;
    m_broken = m_reply->isBroken();
    if (!m_reply->hasHead()) {
        // No answer from the origin (refused, unknown, no TLS): the player
        // hears of it at once.
        qCInfo(lcRelay) << "origin gave no answer";
        return m_phase == Phase::Asking ? answer(502) : end();
    }
    if (m_phase == Phase::Asking) {
        originHead();
        if (m_phase == Phase::Asking)
            originData();
        return;
    }
    if (m_phase == Phase::Playlist)
        return scheduleRewrite();
    pump();
}

void StreamRelayTransfer::decide()
{
    if (m_phase != Phase::Asking)
        return;
    const int status = m_reply->status();
    const QByteArray encoding = m_reply->header("content-encoding").trimmed().toLower();
    const bool encoded = !encoding.isEmpty() && encoding != "identity";
    bool playlist = false;
    if (status == 200 || status == 206) {
        playlist = m_named || m_reply->header("content-type").toLower().contains("mpegurl");
        if (!playlist) {
            // Told by its first bytes (decoded), once they have come.
            std::optional<bool> first = false;
            const bool whole = m_finished || m_held.size() >= kTransferSniff;
            if (!encoded) {
                first = StreamRelay::startsPlaylist(m_held, whole);
            } else if (StreamRelayInflater::decodes(encoding)) {
                StreamRelayInflater probe;
                QByteArray decoded;
                probe.give(m_held);
                first = probe.take(&decoded, kTransferSniff)
                            ? StreamRelay::startsPlaylist(decoded, whole || probe.ended())
                            : std::optional<bool>(false);
            }
            if (!first)
                return; // more bytes tell
            playlist = *first;
        }
    }
    if (playlist) {
        if (status == 206) {
            qCWarning(lcRelay) << "part of a playlist asked: refused";
            return answer(502);
        }
        if (encoded && !StreamRelayInflater::decodes(encoding)) {
            qCWarning(lcRelay) << "playlist in an encoding not read: refused";
            return answer(502);
        }
        if (encoded)
            m_inflater = std::make_unique<StreamRelayInflater>();
        m_rewriter =
            std::make_unique<StreamRelayPlaylist>(m_reply->url(), m_relay->relayUrl(m_target), m_relay->base());
        m_phase = Phase::Playlist;
        // Handed on as it comes, chunked: its length is not known before its
        // end, and one broken off or too long must end without the last
        // chunk. HEAD tells the same head. A player of HTTP/1.0 (no chunks)
        // gets it whole, with its length.
        m_chunked = m_http11;
        m_buffered = !m_http11 && !m_headOnly;
        if (!m_buffered)
            sendHead(kPlaylistDropped, m_chunked ? Headers{{"Transfer-Encoding", "chunked"}} : Headers{});
        if (m_headOnly)
            return close();
        return rewrite();
    }
    // Anything else passes as it comes: with the origin's length, or chunked
    // when it named none, so that an end the origin did not give is none.
    m_phase = Phase::Body;
    const bool bodiless = m_headOnly || status == 204 || status == 304 || status < 200;
    m_chunked = !bodiless && !m_reply->framedByLength() && m_http11;
    sendHead({}, m_chunked ? Headers{{"Transfer-Encoding", "chunked"}} : Headers{});
    if (bodiless)
        return close();
    writeBody(std::exchange(m_held, {}));
    pump();
}

void StreamRelayTransfer::answerRedirect(const QUrl &target)
{
    if (!StreamRelay::relays(target)) {
        qCInfo(lcRelay) << "redirect to another scheme: refused";
        return answer(502);
    }
    m_phase = Phase::Body;
    sendHead({"location", "content-length", "content-encoding"},
             {{"Location", StreamRelay::relayed(target, m_relay->base())}, {"Content-Length", "0"}});
    close();
}

void StreamRelayTransfer::scheduleRewrite()
{
    if (m_rewriteQueued || m_phase != Phase::Playlist)
        return;
    m_rewriteQueued = true;
    QMetaObject::invokeMethod(this, &StreamRelayTransfer::rewrite, Qt::QueuedConnection);
}

void StreamRelayTransfer::rewrite()
{
    // One slice at a time, so that the relay's other transfers go on
    // meanwhile and a cut is seen between them.
    m_rewriteQueued = false;
    if (m_phase != Phase::Playlist || m_relay->m_gate->isCut())
        return;
    // The player takes what it was given before more is read.
    if (!m_buffered && m_socket->bytesToWrite() >= kTransferBuffer)
        return;
    QByteArray text;
    if (!m_inflater || !m_inflater->hasMore()) {
        const QByteArray read = !m_held.isEmpty() ? std::exchange(m_held, {}) : m_reply->read(kTransferSlice);
        m_read += read.size();
        if (m_read > StreamRelay::playlistLimit)
            return failPlaylist("playlist above the limit as sent: broken off");
        if (m_inflater)
            m_inflater->give(read);
        else
            text = read;
    }
    if (m_inflater && !m_inflater->take(&text, kTransferSlice))
        return failPlaylist("playlist not decoded: broken off");
    m_decoded += text.size();
    if (m_decoded > StreamRelay::playlistLimit)
        return failPlaylist("playlist above the limit decoded: broken off");
    if (!text.isEmpty()) {
        StreamRelay::observe(StreamRelay::Step::Rewriting, m_reply->url());
        if (m_relay->m_gate->isCut())
            return; // the relay ends the transfer
        QByteArray out;
        m_rewriter->feed(text, &out);
        if (!handOn(out))
            return;
    }
    if (!m_held.isEmpty() || m_reply->bytesAvailable() > 0 || (m_inflater && m_inflater->hasMore()))
        return scheduleRewrite();
    if (!m_finished)
        return; // more comes (originData)
    if (m_broken || (m_inflater && !m_inflater->ended()))
        return failPlaylist("playlist broken off at the origin");
    QByteArray out;
    m_rewriter->finish(&out);
    if (!handOn(out))
        return;
    if (m_buffered) {
        sendHead(kPlaylistDropped, {{"Content-Length", QByteArray::number(m_whole.size())}});
        m_socket->write(std::exchange(m_whole, {}));
    } else if (m_chunked) {
        m_socket->write("0\r\n\r\n");
    }
    close();
}

bool StreamRelayTransfer::handOn(const QByteArray &text)
{
    if (!m_buffered) {
        writeBody(text);
        return true;
    }
    // Held whole: its rewrite may be many times what came (a short address
    // becomes a relay address), so the limit counts what is held.
    if (text.size() > StreamRelay::heldPlaylistLimit() - m_whole.size()) {
        failPlaylist("playlist above the limit rewritten: refused");
        return false;
    }
    m_whole += text;
    return true;
}

void StreamRelayTransfer::failPlaylist(const char *why)
{
    qCWarning(lcRelay) << why;
    // Before its head, a 502. After it, the connection ends without the
    // last chunk, and reset: a player may take a chunked body closed
    // without its last chunk for a whole one (libsoup does), never a reset.
    if (m_buffered) {
        m_whole = {};
        return answer(502);
    }
    m_socket->flush();
    const linger reset{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    end();
}

void StreamRelayTransfer::sendHead(const QList<QByteArray> &dropped, const Headers &extra)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply->status()) + ' ' + m_reply->reason() + "\r\n";
    // The origin's cookies stay with the relay (kept for that origin alone).
    QList<QByteArray> skipped = kHopByHop + dropped + connectionTokens(m_reply->header("connection"));
    skipped << "set-cookie"
            << "set-cookie2";
    // Chunked to the player, the body has no length of its own.
    if (m_chunked)
        skipped << "content-length";
    for (const auto &[name, value] : m_reply->headers())
        if (!skipped.contains(name.toLower()) && validHeaderName(name))
            head += name + ": " + value + "\r\n";
    for (const auto &[name, value] : extra)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    m_socket->write(head);
}

void StreamRelayTransfer::writeBody(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    if (m_chunked)
        m_socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    else
        m_socket->write(data);
}

void StreamRelayTransfer::pump()
{
    if (m_phase == Phase::Playlist)
        return scheduleRewrite();
    if (m_phase != Phase::Body || !m_reply)
        return;
    while (m_reply->bytesAvailable() > 0 && m_socket->bytesToWrite() < kTransferBuffer)
        writeBody(m_reply->read(kTransferBuffer - m_socket->bytesToWrite()));
    if (m_finished && m_reply->bytesAvailable() == 0) {
        // The last chunk only when the origin's body came whole.
        if (m_chunked && !m_broken)
            m_socket->write("0\r\n\r\n");
        close();
    }
}

void StreamRelayTransfer::close()
{
    m_phase = Phase::Done;
    m_headTimer->stop();
    dropOrigin();
    m_socket->disconnect(this);
    // Gone once what is written has left.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        forget();
        deleteLater();
    });
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        forget();
        deleteLater();
    }
}

void StreamRelayTransfer::answer(int status)
{
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + transferReason(status) +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close();
}
