#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QNetworkCookieJar;
class QTcpSocket;
class StreamRelayGate;

// The user name and password of a stream's address, for its own origin, and
// what its last challenge asked (so later requests answer it at once).
struct StreamRelayCredentials
{
    QString user;
    QString password;
    QByteArray scheme; // "basic", "digest", or "" before a challenge
    QList<QPair<QByteArray, QByteArray>> digest;
    int count = 0; // digest requests answered with the challenge's nonce
};

// One GET of the stream relay at an origin, over a connection of its own
// (TLS for https, with the system's checks), closed after the answer. It
// reads the answer as the origin framed it: its length, its chunks, or up to
// the close; so an answer broken off (the connection gone before the length
// was reached or the last chunk came) is told from a whole one. A challenge
// of the origin (Basic or Digest) is answered once, when credentials come
// with the request. The origin's own cookies go with the request, and what
// it sets (on any answer, a challenge or a redirect too) is kept for it. Once
// the relay's gate is cut, it neither connects nor sends.
class StreamRelayOrigin : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // `url` without user name and password; `credentials` only for the
    // stream's own origin (or null); `cookies` of this origin alone (or null).
    StreamRelayOrigin(const QUrl &url, const Headers &headers, StreamRelayCredentials *credentials,
                      QNetworkCookieJar *cookies, StreamRelayGate *gate, QObject *parent = nullptr);
    ~StreamRelayOrigin() override;

    void start();
    // Ends the transfer at once; nothing more is signalled.
    void abort();

    QUrl url() const { return m_url; }
    // Whether the answer's head came; then its status, reason and headers
    // (in the origin's order, each as sent).
    bool hasHead() const { return m_headDone; }
    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    const Headers &headers() const { return m_headers; }
    // A header's value (several joined by ", "); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Whether the origin's body comes with its length (not chunked).
    bool framedByLength() const;

    // The body as it comes, its framing taken off.
    qint64 bytesAvailable() const { return m_body.size(); }
    QByteArray read(qint64 max);
    QByteArray readAll() { return read(m_body.size()); }
    // The answer is over: whole, or broken off (also: no answer at all).
    bool isFinished() const { return m_finished; }
    bool isBroken() const { return m_broken; }

Q_SIGNALS:
    void headReady();
    void readyRead();
    void finished();

private:
    enum class Phase { Head, Length, Chunk, ChunkData, ChunkEnd, Trailer, ToClose, Done };
    void connectSocket();
    void sendRequest();
    void pull();
    bool parse();
    bool parseHead();
    void closed();
    void finish(bool broken);
    QByteArray authorization() const;
    bool learnChallenge();
    void keepCookies();

    QUrl m_url;
    Headers m_request;
    StreamRelayCredentials *m_credentials;
    QNetworkCookieJar *m_cookies;
    StreamRelayGate *m_gate;
    QTcpSocket *m_socket = nullptr;
    Phase m_phase = Phase::Head;
    QByteArray m_in;   // read, not parsed yet
    QByteArray m_body; // parsed, not read yet
    qint64 m_left = 0; // of the length or the chunk
    int m_status = 0;
    QByteArray m_reason;
    Headers m_headers;
    bool m_headDone = false;
    bool m_challenged = false; // a challenge was answered
    bool m_eof = false;
    bool m_failed = false; // the answer is not HTTP as it should be
    bool m_finished = false;
    bool m_broken = false;
    bool m_pullQueued = false;
};
