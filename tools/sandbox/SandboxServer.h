#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class QFile;

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class SandboxStore;

// The sandbox's HTTP side: listens on 127.0.0.1 only, routes
// "/velmora/mobile/<Module>.action?<verb>&..." to the handler registered for
// "<Module>.action?<verb>", checks the session token of signed-in actions and
// serves stored files. Handlers run on the server's worker threads.
class SandboxServer
{
public:
    enum class Access { Anyone, SignedIn };
    // How a JSON reply goes out: as UTF-8 text, or gzip-packed.
    enum class Encoding { Json, Packed };

    // One call of an action, as its handler sees it.
    struct Call
    {
        const httplib::Request &request;
        QHash<QString, QString> query; // decoded ("+" is a blank), first occurrence wins
        QHash<QString, QString> form;  // urlencoded body fields, decoded
        QString teacherId;             // the signed-in teacher (Access::SignedIn)
        SandboxStore &store;
        const SandboxServer &server;

        // A query parameter, else a form field of that name.
        QString param(const QString &name) const;
    };
    using JsonHandler = std::function<QJsonObject(Call &)>;
    using RawHandler = std::function<void(Call &, httplib::Response &)>;

    SandboxServer(SandboxStore &store, const QString &dataDir);
    ~SandboxServer();
    SandboxServer(const SandboxServer &) = delete;
    SandboxServer &operator=(const SandboxServer &) = delete;

    // Binds 127.0.0.1:port (0 picks a free port).
    bool bind(quint16 port);
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>", for addresses in replies
    QString dataDir() const { return m_dataDir; }
    // Serves until stop().
    bool run();
    void stop();

    // action is "Module.action?verb". A signed-in action whose token is
    // unknown answers errorCode "10005" (packed for a packed action).
    void addAction(const QString &action, Access access, Encoding encoding, JsonHandler handler);
    void addRawAction(const QString &action, Access access, RawHandler handler);
    // GET urlPrefix + name serves dataDir()/subdir/name for plain file names
    // (an absolute subdir is used as it is).
    void addFiles(const QString &urlPrefix, const QString &subdir);
    // A web page at exactly `path` (GET and POST, any query); the handler
    // checks the token itself (signedInTeacher).
    void addPage(const QString &path, RawHandler handler);
    // The teacher whose current session token the call carries ("" for none).
    QString signedInTeacher(const Call &call) const;

    static QJsonObject reply(const char *errorCode, const QJsonObject &fields = {});
    static void sendJson(httplib::Response &res, const QJsonObject &object, Encoding encoding);
    static QByteArray gzip(const QByteArray &data);
    // Streams an open zip file as the answer, 256 KiB at a time.
    static void sendZip(httplib::Response &res, const std::shared_ptr<QFile> &file);
    // Answers a GET of a file whose bytes are `data`: 200 with all of it, or
    // for one "Range: bytes=..." 206 with that part and its Content-Range,
    // 416 (Content-Range "bytes */<length>") for a range that starts past
    // the end; Accept-Ranges says that ranges are served. Several ranges, or
    // another unit, get the whole file. Every file the sandbox serves goes
    // out this way. True when what went out starts at the file's first
    // byte (the whole file, or a part from its start): a fetch that counts
    // as one play or download; false for a later piece or a 416.
    static bool sendFile(const httplib::Request &req, httplib::Response &res, const QByteArray &data,
                         const QByteArray &contentType);
    static QByteArray tokenHash(const QString &token);
    // A name without separators or dots at its start, usable as a file name.
    static bool isPlainFileName(const QString &name);
    // One line on stdout, flushed at once (safe from any thread).
    static void say(const QString &line);

private:
    struct Action
    {
        Access access;
        Encoding encoding;
        RawHandler handler;
    };

    void dispatch(const httplib::Request &req, httplib::Response &res);
    void serveFile(const httplib::Request &req, const QString &subdir, const QString &name,
                   httplib::Response &res) const;

    SandboxStore &m_store;
    QString m_dataDir;
    std::unique_ptr<httplib::Server> m_server;
    quint16 m_port = 0;
    QHash<QString, Action> m_actions;
    QList<QPair<QString, QString>> m_files; // url prefix, subdir
    QHash<QString, RawHandler> m_pages;     // exact path
};
