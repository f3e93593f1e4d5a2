#pragma once
#include "StreamRelayInflater.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <memory>

class QTcpSocket;
class StreamRelayOrigin;
class StreamRelayPlaylist;
class QTimer;
class StreamRelayServer;

// One connection of the player to a stream relay, one request: its head
// read (in time, with the relay's key), the origin it names asked, and the
// answer handed back as the origin gave it.
//
// The head of the answer is held back until its first bytes show whether
// it is a playlist. A playlist is handed on as it arrives, decoded when
// compressed, line by line with its addresses made the relay's (see
// StreamRelayPlaylist), chunked, in slices of bounded size, only as fast as
// the player takes it; one broken off, or longer than the relay's limit (as
// sent or decoded), ends without the last chunk, its connection reset. A
// player of HTTP/1.0 (no chunks) gets it whole, with its length, once all
// of it is rewritten; one broken off, or past the limit as sent, decoded or
// rewritten (what the relay holds of it), is answered 502.
// Anything else passes as it comes, with the origin's length, or chunked
// when the origin named none, so that a body broken off at the origin stays
// broken off for the player (no end where the origin gave none).
class StreamRelayTransfer : public QObject
{
public:
    // `own`: the relay's gate's descriptor for the socket, closed with it.
    StreamRelayTransfer(StreamRelayServer *relay, QTcpSocket *socket, int own);
    ~StreamRelayTransfer() override;

    // Whether its request head has come.
    bool hasRequest() const { return m_phase != Phase::Head; }
    // At once: the origin's transfer and the player's connection (also one
    // that is still handing over the end of an answer).
    void end();

private:
    enum class Phase { Head, Asking, Playlist, Body, Done };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void readRequest();
    void ask(const QByteArray &method, const QUrl &url, const Headers &headers);
    void dropOrigin();
    void originHead();
    void originData();
    void originFinished();
    // Once the origin's status and first bytes are known: playlist or body.
    void decide();
    void answerRedirect(const QUrl &target);
    // A slice of a playlist (queued, one at a time) and what it gives.
    void scheduleRewrite();
    void rewrite();
    // False when the playlist failed on it (held past the limit).
    bool handOn(const QByteArray &text);
    void failPlaylist(const char *why);
    // The origin's status and headers, without those of its connection and
    // `dropped`, and `extra`.
    void sendHead(const QList<QByteArray> &dropped, const Headers &extra);
    void writeBody(const QByteArray &data);
    void pump();
    void close();
    void answer(int status);
    void forget();

    StreamRelayServer *m_relay;
    QTcpSocket *m_socket;
    int m_own;
    QTimer *m_headTimer;
    StreamRelayOrigin *m_reply = nullptr; // the origin's answer
    Phase m_phase = Phase::Head;
    QByteArray m_head;
    QByteArray m_target; // the request's, as the player sent it
    bool m_http11 = true;
    bool m_headOnly = false; // HEAD: the answer's head only
    bool m_named = false;    // a playlist by its name
    bool m_chunked = false;  // to the player
    bool m_buffered = false; // a playlist handed whole (HTTP/1.0)
    bool m_rewriteQueued = false;
    bool m_finished = false; // the origin's answer is over
    bool m_broken = false;   // and broken off
    bool m_listed = true;    // in the relay's transfers
    bool m_gone = false;     // ended
    QByteArray m_held;       // the origin's first bytes, as sent
    qint64 m_read = 0;       // of a playlist, as sent
    qint64 m_decoded = 0;    // and decoded
    QByteArray m_whole;      // rewritten, for a player of HTTP/1.0
    std::unique_ptr<StreamRelayInflater> m_inflater;
    std::unique_ptr<StreamRelayPlaylist> m_rewriter;
};
