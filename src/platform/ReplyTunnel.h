#pragma once
#include <QByteArray>
#include <QNetworkReply>
#include <QtGlobal>

#include <optional>

class QNetworkAccessManager;
class QObject;
class QThread;

// A proxy on 127.0.0.1 that a network manager's plain HTTP connections go
// through, so that the memory a reply can take stays bounded.
//
// Connected directly, the network layer reads its connection unbuffered,
// and within one chunk of a chunked reply it keeps reading for as long as
// the system has bytes waiting, on its own thread and before anything of it
// is reported: a chunk that announces gigabytes, from a server that keeps
// up, takes that much memory whatever the reply's read buffer says. Through
// an HTTP proxy it reads a buffered connection instead, 64 KiB at a time,
// and no more until the reply has taken what it read. (Its tunnelling
// engines do not serve: the SOCKS one moves whatever arrives into a buffer
// of its own without bound, and the CONNECT one can leave the last bytes of
// a reply unread until the transfer times out. HTTPS needs none of this:
// the network layer reads a TLS connection buffered already.)
//
// It takes requests in absolute form ("GET http://host:port/path
// HTTP/1.1") from sockets of this process only, connects to the host and
// port the first one names (a name it resolves itself), and passes each on
// as the network layer would have sent it directly: in origin form, without
// the proxy's own headers, its body by its Content-Length. The answers it
// passes back as they come, following each one's framing as the network
// layer reads it (a body of its length, in chunks, or up to the close;
// none after HEAD, 1xx, 204, 304), since the network layer keeps an
// answer's head whole without a limit of its own: a head, a chunk's size
// line or the lines after the last chunk that run past kHeadLimit end the
// connection at once, and the call fails as on a broken connection. So
// does an answer framed where the network layer may read it otherwise
// than followed here (a chunk's size line or the end of its data other
// than a plain hexadecimal size and CRLF, more than kInterimAnswers
// interim answers before one answer: see ReplyTunnelAnswers). Both
// ways it reads from one side only while the other has less than half of
// kHeldPerDirection unwritten, from a socket that buffers no more than the
// other half, so that it never holds more than that of one direction (a
// request head up to kHeadLimit besides). A host that closes closes the
// client once what it sent has gone on; a client that leaves, or a side
// that fails, ends both at once. (A client its host holds back is looked
// for among the process's open files now and then: its close waits behind
// what it still had to send, and never reaches the tunnel.)
//
// Anything else is answered with an HTTP error and closed: another
// process's connection, a CONNECT, a request for another scheme or
// another host on the same connection, a body framed other than by its
// length, a malformed or oversized head, or a first head that does not
// come whole in time. A host it cannot reach is answered 502 with a header
// naming why, which failureOf() turns back into the error a direct
// connection would have given.
//
// It works on a thread of its own, started by the constructor and stopped
// and joined by the destructor. Its functions are called from the thread
// that made it; failureOf() from any.
class ReplyTunnel
{
public:
    static constexpr qint64 kHeldPerDirection = 64 * 1024;
    static constexpr qsizetype kHeadLimit = 64 * 1024;
    // Interim answers (100 Continue) it passes before one request's answer:
    // a server sends one at most.
    static constexpr int kInterimAnswers = 4;
    static constexpr int kHeadTimeoutMs = 10000;

    // `descriptorFolder`: where the system lists this process's open files,
    // among which the tunnel finds the other end of each connection it
    // takes. Should it not find a connection it makes to itself there, it
    // routes nothing (port() is 0).
    explicit ReplyTunnel(int headTimeoutMs = kHeadTimeoutMs,
                         const QByteArray &descriptorFolder = QByteArrayLiteral("/proc/self/fd"));
    ~ReplyTunnel();
    ReplyTunnel(const ReplyTunnel &) = delete;
    ReplyTunnel &operator=(const ReplyTunnel &) = delete;

    // The app's tunnel, made on first use and ended with the application.
    static ReplyTunnel &shared();

    // 0 when it could not listen, or not tell its own connections.
    quint16 port() const { return m_port; }
    // Sends the manager's plain HTTP requests through the tunnel, and the
    // rest directly; leaves it as it is when the tunnel could not listen.
    void route(QNetworkAccessManager *manager) const;
    // Why the tunnel could not reach the server of a reply it answered, as
    // the network layer would have reported it without the tunnel.
    static std::optional<QNetworkReply::NetworkError> failureOf(const QNetworkReply *reply);
    // The connections it holds open (for tests).
    int connectionCount() const;

private:
    QThread *m_thread = nullptr;
    QObject *m_server = nullptr; // lives on m_thread
    quint16 m_port = 0;
};
