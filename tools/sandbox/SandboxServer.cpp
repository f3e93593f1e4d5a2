/*
 * Runs the sandbox's loopback HTTP server on httplib: the constructor sends every GET and POST to
 * dispatch, which decodes the query and any urlencoded form, then tries an exact-path page, then a
 * registered action keyed by "<Module>.action?<verb>", then the registered file prefixes, and logs
 * one line per request. The add* calls fill hashes and lists that dispatch reads without a lock,
 * so registering belongs before run() starts the worker threads. Signed-in actions look the
 * SHA-256 of the tokenId up in the store's session table before their handler runs. Files are read
 * whole and answered by sendFile, which handles a single byte range itself.
 */
#include "SandboxServer.h"

#include "SandboxStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <httplib.h>
#include <zlib.h>

#include <cstdio>
#include <mutex>
#include <sys/socket.h>

namespace {

// Only paths under this prefix that also end in ".action" reach the action table; the rest of the
// path plus the first query key form the lookup name.
const QString kMobilePrefix = QStringLiteral("/velmora/mobile/");

// Takes the part by value so '+' can become a blank before percent-decoding; a literal plus
// arrives as %2B and survives, e.g. "a+b%2Bc" becomes "a b+c".
QString decodeComponent(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// Decodes "a=1&b=2" the way the school's servlet container does.
QList<QPair<QString, QString>> decodePairs(const QByteArray &encoded)
{
    QList<QPair<QString, QString>> items;
    // An empty input gives no pairs rather than one empty pair, so a target without a query has no
    // verb.
    if (encoded.isEmpty())
        return items;
    for (const QByteArray &pair : encoded.split('&')) {
        // Only the first '=' splits, so "a=b=c" gives ("a", "b=c"); a piece without '=' becomes a
        // key with an empty value, which keeps a bare verb such as "login" in "?login&x=1" as the
        // first pair.
        const int eq = pair.indexOf('=');
        items.append(eq < 0 ? qMakePair(decodeComponent(pair), QString())
                            : qMakePair(decodeComponent(pair.left(eq)), decodeComponent(pair.mid(eq + 1))));
    }
    return items;
}

QHash<QString, QString> toHash(const QList<QPair<QString, QString>> &items)
{
    QHash<QString, QString> hash;
    for (const auto &[key, value] : items) {
        // The first occurrence of a key wins and later duplicates are dropped, e.g. "x=1&x=2"
        // gives x = "1".
        if (!hash.contains(key))
            hash.insert(key, value);
    }
    return hash;
}

QByteArray contentTypeFor(const QString &name, const QByteArray &data)
{
    // Magic bytes are checked before the suffix, so a PNG stored as "photo.PNG" or even
    // "photo.bin" still goes out as image/png, and a JPEG named "a.jpeg" as image/jpeg.
    if (data.startsWith("\x89PNG"))
        return "image/png";
    if (data.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    // section(-1) takes the text after the last dot; a name without a dot is compared whole and
    // normally falls through to octet-stream.
    const QString suffix = name.section(QLatin1Char('.'), -1).toLower();
    if (suffix == QLatin1String("zip"))
        return "application/zip";
    if (suffix == QLatin1String("mp3"))
        return "audio/mpeg";
    if (suffix == QLatin1String("mp4"))
        return "video/mp4";
    if (suffix == QLatin1String("ts"))
        return "video/mp2t";
    if (suffix == QLatin1String("json"))
        return "application/json;charset=UTF-8";
    if (suffix == QLatin1String("html"))
        return "text/html;charset=UTF-8";
    return "application/octet-stream";
}

// What a Range header asks of a file: all of it (no header, another unit,
// several ranges, or a header not readable as one range), the bytes from
// `first` to `last` (both included, within the file), or a range that
// starts past its end.
struct RangeAsked
{
    // A default-constructed value is Whole, so each "return {}" below means serving the entire
    // file.
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    qint64 first = 0;
    qint64 last = 0;
};

RangeAsked rangeAsked(const std::string &header, qint64 length)
{
    const QByteArray value = QByteArray::fromStdString(header).trimmed();
    // A comma means several ranges; those, and any unit other than bytes, fall back to the whole
    // file instead of a multipart reply.
    if (!value.startsWith("bytes=") || value.contains(','))
        return {};
    const QByteArray range = value.mid(6);
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return {};
    const QByteArray from = range.left(dash).trimmed(), to = range.mid(dash + 1).trimmed();
    bool fromOk = false, toOk = false;
    const qint64 first = from.toLongLong(&fromOk), last = to.toLongLong(&toOk);
    if (from.isEmpty()) { // "-n": the last n bytes
        if (!toOk || last < 0)
            return {};
        // A zero-byte suffix, or any suffix of an empty file, cannot be served.
        if (last == 0 || length == 0)
            return {RangeAsked::Unsatisfiable};
        // The suffix is clipped to the file: "-100" of a 300-byte file gives 200..299, and "-500"
        // gives 0..299.
        return {RangeAsked::Part, std::max<qint64>(0, length - last), length - 1};
    }
    // An unparsable or negative start, or an end before the start, makes the header unreadable,
    // which means the whole file rather than a 416.
    if (!fromOk || first < 0 || (!to.isEmpty() && (!toOk || last < first)))
        return {};
    // An open or too-large end is clipped to the last byte: of 300 bytes, "bytes=100-" and
    // "bytes=100-999" both give 100..299, while "bytes=300-" gives 416.
    if (first >= length)
        return {RangeAsked::Unsatisfiable};
    return {RangeAsked::Part, first, to.isEmpty() ? length - 1 : std::min(last, length - 1)};
}

} // namespace

QString SandboxServer::Call::param(const QString &name) const
{
    // The query wins over the form: with ?name=a and a body field name=b the call sees "a"; a name
    // in neither gives an empty string.
    const auto it = query.constFind(name);
    return it != query.cend() ? it.value() : form.value(name);
}

SandboxServer::SandboxServer(SandboxStore &store, const QString &dataDir)
    : m_store(store), m_dataDir(dataDir), m_server(std::make_unique<httplib::Server>())
{
    // Idle keep-alive connections are closed after one second.
    m_server->set_keep_alive_timeout(1);
    // The port is this server's alone: the library's default options also
    // set SO_REUSEPORT, with which a second sandbox binds a port the first
    // still holds and the two take its requests in turn. SO_REUSEADDR only
    // lets a restart bind while the last one's connections time out.
    m_server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // GET and POST of any path go to dispatch, which does all routing itself.
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
}

SandboxServer::~SandboxServer() = default;

bool SandboxServer::bind(quint16 port)
{
    // With port 0 httplib picks a free port and returns it, a non-positive result meaning failure;
    // m_port changes only on success, so baseUrl names the bound port.
    if (port == 0) {
        const int chosen = m_server->bind_to_any_port("127.0.0.1");
        if (chosen <= 0)
            return false;
        m_port = quint16(chosen);
        return true;
    }
    if (!m_server->bind_to_port("127.0.0.1", port))
        return false;
    m_port = port;
    return true;
}

QString SandboxServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool SandboxServer::run()
{
    // Blocks the calling thread serving requests until stop() is called from another thread;
    // bind() has to have succeeded first, since this only listens.
    return m_server->listen_after_bind();
}

void SandboxServer::stop()
{
    m_server->stop();
}

void SandboxServer::addAction(const QString &action, Access access, Encoding encoding, JsonHandler handler)
{
    // The JSON handler is wrapped into a raw one that serialises its object in the action's
    // encoding, so dispatch calls every action the same way; registering a name again replaces the
    // earlier action.
    m_actions.insert(action, Action{access, encoding, [handler, encoding](Call &call, httplib::Response &res) {
                                        sendJson(res, handler(call), encoding);
                                    }});
}

void SandboxServer::addRawAction(const QString &action, Access access, RawHandler handler)
{
    // Raw actions write the response themselves; the stored Json encoding only shapes the
    // unknown-token reply dispatch sends for them.
    m_actions.insert(action, Action{access, Encoding::Json, std::move(handler)});
}

void SandboxServer::addFiles(const QString &urlPrefix, const QString &subdir)
{
    // Prefixes are tried in registration order and the first match serves, so a short prefix added
    // first hides longer ones registered later.
    m_files.append({urlPrefix, subdir});
}

void SandboxServer::addPage(const QString &path, RawHandler handler)
{
    m_pages.insert(path, std::move(handler));
}

QJsonObject SandboxServer::reply(const char *errorCode, const QJsonObject &fields)
{
    QJsonObject object = fields;
    // errorCode is inserted last, so it overrides any errorCode already in fields.
    object.insert(QStringLiteral("errorCode"), QString::fromLatin1(errorCode));
    return object;
}

void SandboxServer::sendJson(httplib::Response &res, const QJsonObject &object, Encoding encoding)
{
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Packed replies carry the gzip of the compact JSON, labelled octet-stream rather than JSON.
    if (encoding == Encoding::Packed)
        res.set_content(gzip(text).toStdString(), "application/octet-stream");
    else
        res.set_content(text.toStdString(), "application/json;charset=UTF-8");
}

void SandboxServer::sendZip(httplib::Response &res, const std::shared_ptr<QFile> &file)
{
    const size_t length = size_t(file->size());
    // The lambda holds the shared_ptr, keeping the file open while httplib pulls from it; each
    // call seeks to the asked offset and hands over at most 256 KiB, so a 600 KiB zip goes out as
    // 256, 256 and 88 KiB.
    res.set_content_provider(length, "application/zip", [file](size_t offset, size_t wanted, httplib::DataSink &sink) {
        if (!file->seek(qint64(offset)))
            return false;
        const QByteArray chunk = file->read(qint64(std::min<size_t>(wanted, 256 * 1024)));
        // An empty read or a failed sink write returns false, which makes httplib abandon the
        // response.
        return !chunk.isEmpty() && sink.write(chunk.constData(), size_t(chunk.size()));
    });
}

bool SandboxServer::sendFile(const httplib::Request &req, httplib::Response &res, const QByteArray &data,
                             const QByteArray &contentType)
{
    const qint64 length = data.size();
    // Without a Range header this is an empty string, which rangeAsked treats as Whole.
    const RangeAsked range = rangeAsked(req.get_header_value("Range"), length);
    res.set_header("Accept-Ranges", "bytes");
    switch (range.kind) {
    case RangeAsked::Whole:
        res.status = 200;
        res.set_content(data.toStdString(), contentType.toStdString());
        break;
    case RangeAsked::Part:
        res.status = 206;
        // Both ends are inclusive and the total is the full length, e.g. "bytes 100-299/300".
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + '-' + std::to_string(range.last) +
                                            '/' + std::to_string(length));
        res.set_content(data.mid(range.first, range.last - range.first + 1).toStdString(), contentType.toStdString());
        break;
    case RangeAsked::Unsatisfiable:
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(length));
        // A 416 goes out with no body.
        return false;
    }
    // "bytes=0-1023" returns true and "bytes=1024-" false, so a player fetching a file in pieces
    // counts once.
    return range.kind == RangeAsked::Whole || range.first == 0;
}

QByteArray SandboxServer::gzip(const QByteArray &data)
{
    z_stream zs{};
    // windowBits 15 + 16 asks zlib for a gzip header and trailer instead of the zlib wrapper.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The buffer is sized from deflateBound so one deflate call with Z_FINISH can complete; any
    // result other than Z_STREAM_END returns an empty array.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray SandboxServer::tokenHash(const QString &token)
{
    // Sessions are stored by this hash rather than by the token itself, so signedInTeacher hashes
    // the incoming tokenId the same way before looking it up.
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

bool SandboxServer::isPlainFileName(const QString &name)
{
    // The first character cannot be '.', so ".." and hidden names fail, and '/' is allowed
    // nowhere, so a name stays inside its subdirectory; names run from 1 to 128 characters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,127}$"));
    return plain.match(name).hasMatch();
}

void SandboxServer::say(const QString &line)
{
    // One mutex shared by all calls keeps lines from different worker threads whole; the flush
    // makes each line visible at once to a process reading stdout.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString SandboxServer::signedInTeacher(const Call &call) const
{
    const QString token = call.param(QStringLiteral("tokenId"));
    if (token.isEmpty())
        return {};
    // A token absent from the session table, like an empty tokenId, gives an empty id, which
    // callers read as signed out.
    const auto row = m_store.one("SELECT teacher_id FROM session WHERE token_hash = ?", {tokenHash(token)});
    return row ? row->value(QStringLiteral("teacher_id")).toString() : QString();
}

void SandboxServer::dispatch(const httplib::Request &req, httplib::Response &res)
{
    // Replies go out as the handlers made them, without transparent
    // compression, and without httplib cutting them to a requested range:
    // sendFile answers ranges of files itself (httplib would keep a
    // handler's 200 for a part, and count an unsatisfiable range wrongly).
    const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
    const_cast<httplib::Request &>(req).ranges.clear();

    const QString path = QString::fromStdString(req.path);
    const QByteArray target = QByteArray::fromStdString(req.target);
    const int q = target.indexOf('?');
    const auto queryItems = decodePairs(q < 0 ? QByteArray() : target.mid(q + 1));
    // The verb is the first query key, e.g. "Login.action?login&tokenId=t" gives "login"; without
    // a query it is empty.
    const QString verb = queryItems.isEmpty() ? QString() : queryItems.first().first;
    QString name = path;

    QHash<QString, QString> form;
    // Form fields are decoded only for urlencoded bodies (a "; charset=..." suffix still matches
    // the prefix test); multipart and other bodies leave form empty.
    if (!req.is_multipart_form_data() &&
        req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        form = toHash(decodePairs(QByteArray::fromStdString(req.body)));

    // Exact pages are tried first, so a page registered at an action's path shadows that action.
    if (const auto page = m_pages.constFind(path); page != m_pages.cend()) {
        res.status = 200;
        Call call{req, toHash(queryItems), form, {}, m_store, *this};
        page.value()(call, res);
    } else if (path.startsWith(kMobilePrefix) && path.endsWith(QLatin1String(".action"))) {
        // The name becomes e.g. "Login.action?login", the key addAction registered, and is also
        // what the log line shows.
        name = path.mid(kMobilePrefix.size()) + QLatin1Char('?') + verb;
        res.status = 200;
        const auto it = m_actions.constFind(name);
        if (it == m_actions.cend()) {
            res.status = 404;
            res.set_content("unknown action", "text/plain");
        } else {
            Call call{req, toHash(queryItems), form, {}, m_store, *this};
            if (it->access == Access::SignedIn) {
                // Without a valid session the error reply goes out in the action's own encoding,
                // and the check below skips the handler.
                call.teacherId = signedInTeacher(call);
                if (call.teacherId.isEmpty())
                    sendJson(res, reply("10005"), it->encoding);
            }
            if (it->access == Access::Anyone || !call.teacherId.isEmpty())
                it->handler(call, res);
        }
    } else {
        // Unmatched paths, POSTs to file prefixes and missing files all stay 404.
        res.status = 404;
        for (const auto &[prefix, subdir] : m_files) {
            if (req.method == "GET" && path.startsWith(prefix)) {
                serveFile(req, subdir, path.mid(prefix.size()), res);
                break;
            }
        }
    }
    // The log names the action or path only, never the query with its token.
    say(QStringLiteral("%1 %2 -> %3").arg(QString::fromStdString(req.method), name).arg(res.status));
}

void SandboxServer::serveFile(const httplib::Request &req, const QString &subdir, const QString &name,
                              httplib::Response &res) const
{
    // A name failing the check answers 404, the same as a missing file.
    if (!isPlainFileName(name)) {
        res.status = 404;
        return;
    }
    // QDir::filePath returns an absolute path unchanged, which is how an absolute subdir from
    // addFiles points outside the data folder.
    QFile file(QDir(m_dataDir).filePath(subdir + QLatin1Char('/') + name));
    if (!file.open(QIODevice::ReadOnly)) {
        res.status = 404;
        return;
    }
    // The whole file is read into memory because sendFile slices ranges out of a byte array.
    const QByteArray data = file.readAll();
    sendFile(req, res, data, contentTypeFor(name, data));
}
