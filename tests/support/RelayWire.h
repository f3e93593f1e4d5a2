#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A stream relay as its player meets it on the wire, for the relay's tests:
// raw requests and the answers read off the connection, playlists, and an
// origin whose every byte the test chooses, and both schemes at one host and
// port.
namespace relay_test {

// A raw request head sent to the relay; what comes back before it closes.
QByteArray exchange(quint16 port, const QByteArray &requestLine);
// The same over a socket of the system's, read on a thread of its own (the
// test's origins may answer on this one): what came back, and whether the
// connection ended reset rather than closed.
QByteArray exchangeEnding(quint16 port, const QByteArray &requestLine, bool *reset);

// An answer as the player reads it off the wire.
struct Answer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;                      // unframed
    bool chunked = false;
    bool whole = false; // framed to its end: the whole length, or the last chunk
};
Answer readAnswer(const QByteArray &raw, bool headOnly = false);

// The addresses a playlist names (its lines and URI attributes).
QList<QByteArray> playlistAddresses(const QByteArray &playlist);
// A playlist of two-second segments at `addresses`, after `lead`.
QByteArray playlistOf(const QList<QByteArray> &addresses, const QByteArray &lead = {});
// `body` in chunks of 4 KiB, with the last (empty) chunk or without.
QByteArray chunks(const QByteArray &body, bool last);
// `size` bytes of a pattern that repeats nowhere near.
QByteArray pattern(qsizetype size);

// An origin that answers each request with the bytes it is given, then
// closes: an answer whole, or broken off exactly where the test wants. With
// a rest, it sends the first bytes and holds the rest until release(). As a
// proxy, it takes a CONNECT and answers the tunnel's request.
class RawOrigin : public QObject
{
public:
    RawOrigin();
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;
    void answerWith(const QByteArray &raw, const QByteArray &rest = {});
    void release();
    // The request heads it was sent, in order; its connections, and those
    // of them closed.
    QList<QByteArray> heads;
    int accepted = 0;
    int closed = 0;

private:
    void serve(QTcpSocket *socket);
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_rest;
    QList<QPointer<QTcpSocket>> m_held;
};

// Both schemes of one origin's host and port: a front on a port of
// 127.0.0.1 that takes a connection starting with a TLS handshake as
// https (with a certificate for 127.0.0.1, which the process trusts while
// the front lives) and any other as http, and hands each, byte for byte,
// to a server of its own on the loopback, which answers and records it.
class SchemeFront : public QTcpServer
{
public:
    SchemeFront(quint16 httpServer, quint16 httpsServer);
    ~SchemeFront() override;
    quint16 port() const { return serverPort(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void pipe(QTcpSocket *client, quint16 server);
    quint16 m_http;
    quint16 m_https;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QSslConfiguration m_trusted; // the process's default before the front
};

} // namespace relay_test
