#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A scripted HTTP server on 127.0.0.1 for tests.
//
// It listens on a free port in a thread of its own from construction until
// destruction. Each test tells it how to answer:
//   route("TeacherInfo.action?getTeacherInfoV2", Action::gzipJson(obj))
// answers every request whose path ends in "/TeacherInfo.action" and whose
// raw query starts with the verb "getTeacherInfoV2" (followed by "&", "=" or
// the end); routePath("/files/a.zip", ...) answers one exact path. Requests
// that no route answers get 404. Every request is recorded, answered or not.
//
// Query strings and urlencoded form bodies are decoded the way a servlet
// container does it: "+" stands for a blank, "%XX" for a byte, the bytes are
// UTF-8. A client that leaves "+" or "&" in a value unescaped is caught that way.
// Each connection carries one request ("Connection: close"), so that the
// destructor never waits for an idle keep-alive connection.
class TestServer : public QObject
{
    Q_OBJECT
public:
    // How one request is answered.
    struct Action
    {
        int statusCode = 200;
        QByteArray body;
        QByteArray contentType;
        QString filePath;                             // read when answering (empty: use body)
        int delayMs = 0;                              // waited in the server thread before answering
        bool silent = false;                          // no answer until the server stops (then 503)
        QString gate;                                 // answered once release(gate) is called (503 if it stops first)
        int trickleMs = 0;                            // the body sent one byte at a time, this far apart
        int pieceBytes = 0;                           // the body sent chunked, in pieces this large
        qsizetype cutAfter = -1;                      // the connection dropped once this much of the body went
        bool endless = false;                         // the body sent again and again until the client leaves
        bool oneChunk = false;                        // endless within one announced chunk of 0x7fffffff bytes
        QByteArray headByHand;                        // endless: written on the connection, then `body` over and over
        QList<QPair<QByteArray, QByteArray>> headers; // extra reply headers

        // The same action with one more reply header.
        Action withHeader(const QByteArray &name, const QByteArray &value) const;

        static QByteArray jsonContentType();
        static Action json(const QJsonObject &object, const QByteArray &contentType = jsonContentType());
        static Action json(const QByteArray &rawText, const QByteArray &contentType = jsonContentType());
        // The JSON text compressed with a gzip wrapper / a zlib wrapper.
        static Action gzipJson(const QJsonObject &object,
                               const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        static Action gzipJson(const QByteArray &rawText,
                               const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        static Action zlibJson(const QJsonObject &object,
                               const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        static Action zlibJson(const QByteArray &rawText,
                               const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        static Action bytes(const QByteArray &data,
                            const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        // A local file, read when the request arrives (missing file: 404).
        static Action file(const QString &localPath,
                           const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        static Action status(int code, const QByteArray &body = {},
                             const QByteArray &contentType = QByteArrayLiteral("text/plain"));
        static Action delayed(int ms, Action action);
        static Action silence();
        // The action, held back until the test calls release(gate): a reply
        // that arrives exactly when the test wants it to.
        static Action heldUntil(const QString &gate, Action action);
        // A slow server: the body's bytes one by one, `everyMs` apart (chunked).
        static Action trickle(int everyMs, const QByteArray &body,
                              const QByteArray &contentType = QByteArrayLiteral("application/json"));
        // The body chunked in pieces of `pieceBytes`, at once; with `cutAfter`
        // at 0 or more, the connection drops once that much of it went,
        // without the closing chunk.
        static Action chunked(const QByteArray &body, int pieceBytes, qsizetype cutAfter = -1,
                              const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
        // A reply without end: `chunk` over and over (chunked) until the
        // client closes the connection or the server stops.
        static Action endlessBody(const QByteArray &chunk,
                                  const QByteArray &contentType = QByteArrayLiteral("application/json"));
        // A chunked reply whose first chunk announces 0x7fffffff bytes and
        // never ends: `data` over and over, as fast as the client takes it,
        // until the client closes the connection or the server stops.
        static Action endlessChunk(const QByteArray &data,
                                   const QByteArray &contentType = QByteArrayLiteral("application/json"));
        // An answer whose head never ends, written on the connection by
        // hand: `head` (say a status line and the start of a header), then
        // `more` over and over (the header's value, or whole header lines),
        // as fast as the client takes it, until the client closes the
        // connection or the server stops. Counted as an endless body.
        static Action endlessHead(const QByteArray &head, const QByteArray &more);
    };

    // One request as the server saw it.
    struct RecordedRequest
    {
        struct Part
        {
            QString name;
            QString fileName;
            QString contentType;
            QByteArray data;
        };

        QByteArray method;
        QString path;                         // percent-decoded
        QString rawQuery;                     // exactly as received, still percent-encoded
        QList<QPair<QString, QString>> query; // decoded, in order
        QString verb;                         // key of the first query item
        QMap<QString, QString> form;          // urlencoded body fields, decoded
        QList<Part> parts;                    // multipart body
        QByteArray body;                      // raw body (empty for multipart, whose content is in parts)
        QMap<QByteArray, QByteArray> headers; // names in lower case

        QString queryValue(const QString &key) const;
        bool matches(const QString &actionOrVerb) const;
    };

    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // "Module.action?verb" (or "Module.action" for any verb). A later route
    // for the same key replaces the earlier one, sequences included.
    void route(const QString &action, const Action &a);
    // Successive requests take the actions in turn; the last one then stays.
    void routeSequence(const QString &action, const QList<Action> &actions);
    void routePath(const QString &path, const Action &a);
    void routePathSequence(const QString &path, const QList<Action> &actions);

    // Safe from any thread at any time.
    QList<RecordedRequest> requests() const;
    // By "Module.action?verb", an exact path starting with "/", or a bare verb.
    int count(const QString &actionOrVerb) const;
    std::optional<RecordedRequest> last(const QString &actionOrVerb) const;
    void clearRequests();
    // Spins the event loop until at least n requests are recorded.
    bool waitForRequests(int n, int timeoutMs = 5000) const;
    // Lets the replies held back by heldUntil(gate) go, and every later one
    // of that gate at once. Safe from any thread.
    void release(const QString &gate);
    // What the endless bodies have put on the wire so far (the writes the
    // client's side took). Safe from any thread.
    qint64 endlessBytesSent() const { return m_endlessBytes.load(); }
    // How many endless bodies the client cut (a write refused).
    int endlessBodiesCut() const { return m_endlessCut.load(); }
    // The most two loopback sockets can hold between a writer and a reader
    // that has stopped reading: the kernel's largest send and receive buffers.
    static qint64 socketBufferBytes();

    // Decoding of query strings and form bodies ("+" is a blank).
    static QList<QPair<QString, QString>> decodeQuery(const QByteArray &encoded);
    static QByteArray gzip(const QByteArray &data);
    static QByteArray zlib(const QByteArray &data);

Q_SIGNALS:
    // Emitted on the server object's thread after a request was recorded.
    void requestReceived(const QString &path, const QString &verb);

private:
    struct Route
    {
        QList<Action> actions;
        int next = 0;
    };

    void handle(const httplib::Request &req, httplib::Response &res);
    Action takeAction(const RecordedRequest &rec);
    // Writes an endlessHead answer on the request's connection.
    void writeByHand(const httplib::Request &req, const Action &a);
    void answer(const Action &a, httplib::Response &res);
    // Waits up to ms (forever with -1); false once the server is stopping.
    bool waitUnlessStopping(int ms);
    // Waits until the gate is released; false once the server is stopping.
    bool waitForGate(const QString &gate);
    void stop();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;

    mutable std::mutex m_mutex; // routes and records
    QHash<QString, Route> m_actionRoutes;
    QHash<QString, Route> m_pathRoutes;
    QList<RecordedRequest> m_requests;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCondition;
    bool m_stopping = false;
    QSet<QString> m_releasedGates; // guarded by m_stopMutex
    std::atomic<qint64> m_endlessBytes{0};
    std::atomic<int> m_endlessCut{0};
};
