#include "TestServer.h"
#include "Fixtures.h"
#include "Waits.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <httplib.h>

#include <chrono>
#include <utility>

#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Compact text, with no blanks between tokens: the exact bytes the json, gzipJson and zlibJson
// actions send or compress.
QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The '+' is turned into a blank before percent-decoding, so an escaped plus survives: "a+b%2Bc"
// gives "a b+c".
QString decodeComponent(QByteArray part)
{
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// The key of the first '&'-separated item, cut at its first '=' and decoded: "getX&id=1" gives
// "getX", "v=1&x" gives "v"; with no '&' the whole query is that item.
QString firstKey(const QByteArray &rawQuery)
{
    QByteArray first = rawQuery.left(rawQuery.indexOf('&') < 0 ? rawQuery.size() : rawQuery.indexOf('&'));
    const int eq = first.indexOf('=');
    if (eq >= 0)
        first.truncate(eq);
    return decodeComponent(first);
}

// The size line of a chunk of 0x7fffffff bytes.
const QByteArray kHugeChunkLine = QByteArrayLiteral("7fffffff\r\n");

// lastIndexOf gives -1 when there is no '/', so mid(0) returns the whole string; "/a/b/T.action"
// gives "T.action".
QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// ---- Action ----------------------------------------------------------------

QByteArray TestServer::Action::jsonContentType()
{
    return QByteArrayLiteral("application/json;charset=UTF-8");
}

TestServer::Action TestServer::Action::json(const QJsonObject &object, const QByteArray &contentType)
{
    return bytes(compactJson(object), contentType);
}

TestServer::Action TestServer::Action::json(const QByteArray &rawText, const QByteArray &contentType)
{
    return bytes(rawText, contentType);
}

// The compressed bytes are the body itself; no Content-Encoding header is set, so the client has
// to inflate them itself.
TestServer::Action TestServer::Action::gzipJson(const QJsonObject &object, const QByteArray &contentType)
{
    return bytes(gzip(compactJson(object)), contentType);
}

TestServer::Action TestServer::Action::gzipJson(const QByteArray &rawText, const QByteArray &contentType)
{
    return bytes(gzip(rawText), contentType);
}

TestServer::Action TestServer::Action::zlibJson(const QJsonObject &object, const QByteArray &contentType)
{
    return bytes(zlib(compactJson(object)), contentType);
}

TestServer::Action TestServer::Action::zlibJson(const QByteArray &rawText, const QByteArray &contentType)
{
    return bytes(zlib(rawText), contentType);
}

// The base of most factories: status 200, no delay, no streaming; the others change fields of its
// result.
TestServer::Action TestServer::Action::bytes(const QByteArray &data, const QByteArray &contentType)
{
    Action a;
    a.body = data;
    a.contentType = contentType;
    return a;
}

// The body stays empty here; answer() reads the file on each request, so changes to the file
// between requests show.
TestServer::Action TestServer::Action::file(const QString &localPath, const QByteArray &contentType)
{
    Action a;
    a.filePath = localPath;
    a.contentType = contentType;
    return a;
}

TestServer::Action TestServer::Action::status(int code, const QByteArray &body, const QByteArray &contentType)
{
    Action a = bytes(body, contentType);
    a.statusCode = code;
    return a;
}

// Only delayMs changes, so a delay combines with any other action; answer() waits only when it is
// above 0.
TestServer::Action TestServer::Action::delayed(int ms, Action action)
{
    action.delayMs = ms;
    return action;
}

TestServer::Action TestServer::Action::trickle(int everyMs, const QByteArray &body, const QByteArray &contentType)
{
    Action a = bytes(body, contentType);
    // Clamped to at least 1, because answer() picks the byte-by-byte path only when trickleMs is
    // above 0.
    a.trickleMs = std::max(1, everyMs);
    return a;
}

TestServer::Action TestServer::Action::chunked(const QByteArray &body, int pieceBytes, qsizetype cutAfter,
                                               const QByteArray &contentType)
{
    Action a = bytes(body, contentType);
    // Clamped to at least 1 for the same reason: pieceBytes above 0 selects the chunked provider.
    // cutAfter -1 means never cut.
    a.pieceBytes = std::max(1, pieceBytes);
    a.cutAfter = cutAfter;
    return a;
}

TestServer::Action TestServer::Action::endlessBody(const QByteArray &chunk, const QByteArray &contentType)
{
    // An empty chunk becomes a blank, so every endless write puts at least one byte on the wire.
    Action a = bytes(chunk.isEmpty() ? QByteArrayLiteral(" ") : chunk, contentType);
    a.endless = true;
    return a;
}

TestServer::Action TestServer::Action::endlessChunk(const QByteArray &data, const QByteArray &contentType)
{
    // The body is the chunk's size line and then the data: the line goes in
    // one piece with the first data, so that no part of the chunk waits on
    // the wire alone, and the data alone after that.
    Action a = endlessBody(kHugeChunkLine + (data.isEmpty() ? QByteArrayLiteral(" ") : data), contentType);
    a.oneChunk = true;
    return a;
}

TestServer::Action TestServer::Action::endlessHead(const QByteArray &head, const QByteArray &more)
{
    Action a = endlessBody(more);
    // handle() takes the by-hand path only when headByHand is non-empty, so an empty head gets a
    // default status line.
    a.headByHand = head.isEmpty() ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n") : head;
    return a;
}

TestServer::Action TestServer::Action::silence()
{
    Action a;
    a.silent = true;
    return a;
}

TestServer::Action TestServer::Action::heldUntil(const QString &gate, Action action)
{
    // The gate is kept next to any delay; answer() waits for the gate first, then the delay.
    action.gate = gate;
    return action;
}

// ---- RecordedRequest ---------------------------------------------------------

QString TestServer::RecordedRequest::queryValue(const QString &key) const
{
    // The first item with that key wins; a repeated key later in the query is ignored.
    for (const auto &item : query) {
        if (item.first == key)
            return item.second;
    }
    return {};
}

// Four forms: "/files/a.zip" compares the whole path; "getX" (no '?', no ".action") compares the
// verb; "T.action" needs only the last path segment; "T.action?getX" needs both segment and verb.
bool TestServer::RecordedRequest::matches(const QString &actionOrVerb) const
{
    if (actionOrVerb.startsWith(QLatin1Char('/')))
        return path == actionOrVerb;
    const int q = actionOrVerb.indexOf(QLatin1Char('?'));
    const QString module = q < 0 ? actionOrVerb : actionOrVerb.left(q);
    if (q < 0 && !module.endsWith(QLatin1String(".action")))
        return verb == actionOrVerb;
    if (lastSegment(path) != module)
        return false;
    return q < 0 || verb == actionOrVerb.mid(q + 1);
}

// ---- TestServer --------------------------------------------------------------

TestServer::TestServer(QObject *parent) : QObject(parent), m_server(std::make_unique<httplib::Server>())
{
    // One request per connection: an idle keep-alive connection would hold
    // stop() for its whole time-out.
    m_server->set_keep_alive_max_count(1);
    m_server->set_keep_alive_timeout(1);
    // Silent and delayed routes hold a worker each; keep enough of them.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One handler for every method with the pattern ".*", so routing is done by takeAction(), not
    // by httplib.
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);

    // Port 0 is not asked for by hand: the library binds any free port and returns it, or a value
    // of 0 or less on failure.
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        qFatal("TestServer: cannot bind 127.0.0.1");
    m_port = quint16(port);
    // The accept loop runs here until stop(); m_thread is joined there.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() first wakes every handler still waiting, so none outlives the server's members.
TestServer::~TestServer()
{
    stop();
}

// The flag is set under m_stopMutex before notify_all, so a waiter between checking its predicate
// and sleeping cannot miss it. The accept loop is then stopped and its thread joined.
void TestServer::stop()
{
    {
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopCondition.notify_all();
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestServer::route(const QString &action, const Action &a)
{
    routeSequence(action, {a});
}

void TestServer::routeSequence(const QString &action, const QList<Action> &actions)
{
    std::lock_guard lock(m_mutex);
    // insert replaces an earlier route of the same key and starts the new sequence at its first
    // action.
    m_actionRoutes.insert(action, Route{actions, 0});
}

void TestServer::routePath(const QString &path, const Action &a)
{
    routePathSequence(path, {a});
}

void TestServer::routePathSequence(const QString &path, const QList<Action> &actions)
{
    std::lock_guard lock(m_mutex);
    m_pathRoutes.insert(path, Route{actions, 0});
}

QList<TestServer::RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // A copy, taken under the lock, so callers may go through it while workers append.
    return m_requests;
}

int TestServer::count(const QString &actionOrVerb) const
{
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(),
                             [&](const RecordedRequest &r) { return r.matches(actionOrVerb); }));
}

std::optional<TestServer::RecordedRequest> TestServer::last(const QString &actionOrVerb) const
{
    std::lock_guard lock(m_mutex);
    // From the newest record back, so the latest match is returned.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->matches(actionOrVerb))
            return *it;
    }
    return std::nullopt;
}

void TestServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool TestServer::waitForRequests(int n, int timeoutMs) const
{
    const int waitMs = tc_test::waitMs(timeoutMs);
    // qWaitFor spins the event loop, which also delivers the queued requestReceived signals.
    const bool arrived = QTest::qWaitFor([&] { return requests().size() >= n; }, waitMs);
    if (!arrived)
        tc_test::noteGaveUp(waitMs);
    return arrived;
}

// Each '&' item is split at its first '=' only: "a=1&b&k=x=y" gives (a, "1"), (b, null), (k,
// "x=y"). An empty input gives no items.
QList<QPair<QString, QString>> TestServer::decodeQuery(const QByteArray &encoded)
{
    QList<QPair<QString, QString>> items;
    if (encoded.isEmpty())
        return items;
    for (const QByteArray &pair : encoded.split('&')) {
        const int eq = pair.indexOf('=');
        if (eq < 0)
            items.append({decodeComponent(pair), QString()});
        else
            items.append({decodeComponent(pair.left(eq)), decodeComponent(pair.mid(eq + 1))});
    }
    return items;
}

QByteArray TestServer::gzip(const QByteArray &data)
{
    // Both helpers only hand the work to Fixtures.
    return Fixtures::gzip(data);
}

QByteArray TestServer::zlib(const QByteArray &data)
{
    return Fixtures::zlib(data);
}

void TestServer::handle(const httplib::Request &req, httplib::Response &res)
{
    RecordedRequest rec;
    rec.method = QByteArray::fromStdString(req.method);
    rec.path = QString::fromStdString(req.path);
    const QByteArray target = QByteArray::fromStdString(req.target);
    const int q = target.indexOf('?');
    // The query is cut from the raw target, because req.path holds the decoded path without it.
    const QByteArray rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    rec.rawQuery = QString::fromUtf8(rawQuery);
    rec.query = decodeQuery(rawQuery);
    rec.verb = rawQuery.isEmpty() ? QString() : firstKey(rawQuery);
    for (const auto &[name, value] : req.headers) {
        const QByteArray key = QByteArray::fromStdString(name).toLower();
        const QByteArray v = QByteArray::fromStdString(value);
        // Repeated headers share one lower-case key, their values joined by ", ": X-A: 1 and x-a:
        // 2 give "1, 2".
        rec.headers.insert(key, rec.headers.contains(key) ? rec.headers.value(key) + ", " + v : v);
    }
    // Multipart content goes into parts and leaves body empty.
    if (req.is_multipart_form_data()) {
        for (const auto &[name, file] : req.files) {
            rec.parts.append({QString::fromStdString(file.name), QString::fromStdString(file.filename),
                              QString::fromStdString(file.content_type), QByteArray::fromStdString(file.content)});
        }
    } else {
        rec.body = QByteArray::fromStdString(req.body);
        if (rec.headers.value("content-type").startsWith("application/x-www-form-urlencoded")) {
            for (const auto &[key, value] : decodeQuery(rec.body))
                rec.form.insert(key, value);
        }
    }
    // Answer with exactly the scripted bytes: no transparent compression.
    const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");

    // The action is chosen before the record is stored, and path and verb are copied before the
    // record is moved away.
    const Action action = takeAction(rec);
    const QString path = rec.path;
    const QString verb = rec.verb;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(std::move(rec));
    }
    // Queued, so the signal comes on the object's thread and not on the httplib worker running
    // this.
    QMetaObject::invokeMethod(
        this, [this, path, verb] { Q_EMIT requestReceived(path, verb); }, Qt::QueuedConnection);

    // The endless head bypasses the Response; the status set after it only covers what the library
    // may still write.
    if (!action.headByHand.isEmpty()) {
        writeByHand(req, action);
        res.status = 503; // whatever still reaches the client after that
        return;
    }
    answer(action, res);
}

namespace {

// The server's end of a connection: the socket of this process whose own
// port is the server's and whose peer's is the client's.
int serverSocketOf(quint16 serverPort, int clientPort)
{
    DIR *descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return -1;
    int found = -1;
    while (const dirent *entry = readdir(descriptors)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        sockaddr_in near{}, far{};
        socklen_t nearSize = sizeof near, farSize = sizeof far;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&near), &nearSize) == 0 &&
            getpeername(int(fd), reinterpret_cast<sockaddr *>(&far), &farSize) == 0 && near.sin_family == AF_INET &&
            far.sin_family == AF_INET && ntohs(near.sin_port) == serverPort && ntohs(far.sin_port) == clientPort) {
            found = int(fd);
            break;
        }
    }
    closedir(descriptors);
    return found;
}

} // namespace

void TestServer::writeByHand(const httplib::Request &req, const Action &a)
{
    const int fd = serverSocketOf(m_port, req.remote_port);
    if (fd < 0)
        qFatal("TestServer: no socket of the connection to answer by hand");
    QByteArray more;
    // a.body is never empty (endlessBody puts a blank in its place), so this loop ends: a 10-byte
    // body is repeated 6554 times, 65540 bytes.
    while (more.size() < 64 * 1024)
        more += a.body;
    QByteArray pending = a.headByHand;
    qsizetype from = 0;
    // A zero wait only reads the stop flag; the poll below bounds each round to 100 ms.
    while (waitUnlessStopping(0)) {
        pollfd writable{fd, POLLOUT, 0};
        // Now and then the stop is looked at, however long the client waits.
        if (poll(&writable, 1, 100) <= 0)
            continue;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; MSG_DONTWAIT keeps send from
        // blocking after poll.
        const ssize_t written =
            send(fd, pending.constData() + from, size_t(pending.size() - from), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        // Zero bytes or a hard error means the client has gone: counted as a cut body.
        if (written <= 0) {
            ++m_endlessCut;
            return;
        }
        m_endlessBytes += written;
        // Partial writes move `from` on; the head goes first, then `more` over and over.
        from += written;
        if (from == pending.size()) {
            pending = more;
            from = 0;
        }
    }
}

TestServer::Action TestServer::takeAction(const RecordedRequest &rec)
{
    std::lock_guard lock(m_mutex);
    Route *route = nullptr;
    // An exact path route wins. Otherwise "/x/T.action?getA&id=1" tries "T.action?getA", then
    // "T.action"; a path not ending in ".action" with no path route gets 404.
    auto pathIt = m_pathRoutes.find(rec.path);
    if (pathIt != m_pathRoutes.end()) {
        route = &pathIt.value();
    } else {
        const QString module = lastSegment(rec.path);
        if (module.endsWith(QLatin1String(".action"))) {
            auto it = m_actionRoutes.find(module + QLatin1Char('?') + rec.verb);
            if (it == m_actionRoutes.end())
                it = m_actionRoutes.find(module);
            if (it != m_actionRoutes.end())
                route = &it.value();
        }
    }
    if (!route || route->actions.isEmpty())
        return Action::status(404, "no route");
    const Action a = route->actions.at(route->next);
    // next stops at the last action: a sequence [A, B] answers A, B, B, B and so on. The Route
    // pointer is used only while m_mutex is held.
    if (route->next + 1 < route->actions.size())
        ++route->next;
    return a;
}

void TestServer::answer(const Action &a, httplib::Response &res)
{
    // Checked in this order: silence, gate, delay, then the body.
    if (a.silent) {
        waitUnlessStopping(-1);
        res.status = 503;
        return;
    }
    if (!a.gate.isEmpty() && !waitForGate(a.gate)) {
        res.status = 503;
        return;
    }
    if (a.delayMs > 0 && !waitUnlessStopping(a.delayMs)) {
        res.status = 503;
        return;
    }
    QByteArray body = a.body;
    if (!a.filePath.isEmpty()) {
        QFile f(a.filePath);
        if (!f.open(QIODevice::ReadOnly)) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
            return;
        }
        body = f.readAll();
    }
    res.status = a.statusCode;
    for (const auto &[name, value] : a.headers)
        res.set_header(name.toStdString(), value.toStdString());
    // The size line is written by hand inside the body, so the data stream is never framed again.
    if (a.endless && a.oneChunk) {
        // The chunk's size line is written by hand (see endlessChunk); what
        // follows is never framed again.
        res.set_header("Transfer-Encoding", "chunked");
        auto skip = std::make_shared<qsizetype>(0);
        res.set_content_provider(a.contentType.toStdString(), [this, body, skip](size_t, httplib::DataSink &sink) {
            if (!waitUnlessStopping(0))
                return false;
            // skip is 0 on the first call only: with data "ab" the first write is "7fffffff\r\nab"
            // and every later one "ab". The byte counter counts only the data, 2 per call.
            const qsizetype from = std::exchange(*skip, kHugeChunkLine.size());
            if (!sink.write(body.constData() + from, size_t(body.size() - from))) {
                ++m_endlessCut;
                return false;
            }
            m_endlessBytes += body.size() - kHugeChunkLine.size();
            return true;
        });
        return;
    }
    // Trickle sends one byte per call after waiting trickleMs; chunked sends pieceBytes at once.
    // The cut is checked before each piece: a 10-byte body in pieces of 4 with cutAfter 5 sends 4,
    // then 4 more, and drops at 8.
    if (a.trickleMs > 0 || a.pieceBytes > 0 || a.endless) {
        auto sent = std::make_shared<qsizetype>(0);
        res.set_chunked_content_provider(
            a.contentType.toStdString(), [this, a, body, sent](size_t, httplib::DataSink &sink) {
                if (a.endless) {
                    // Until the client hangs up (a failed write) or the server stops.
                    if (!waitUnlessStopping(0))
                        return false;
                    if (!sink.write(body.constData(), size_t(body.size()))) {
                        ++m_endlessCut;
                        return false;
                    }
                    m_endlessBytes += body.size();
                    return true;
                }
                if (*sent >= body.size()) {
                    sink.done();
                    return true;
                }
                if (a.cutAfter >= 0 && *sent >= a.cutAfter)
                    return false; // dropped midway
                const qsizetype piece = std::min<qsizetype>(a.trickleMs > 0 ? 1 : a.pieceBytes, body.size() - *sent);
                // With trickleMs 0 (chunked) the wait only checks the stop flag.
                if (!waitUnlessStopping(a.trickleMs) || !sink.write(body.constData() + *sent, size_t(piece)))
                    return false;
                *sent += piece;
                return true;
            });
        return;
    }
    res.set_content(body.toStdString(), a.contentType.toStdString());
}

TestServer::Action TestServer::Action::withHeader(const QByteArray &name, const QByteArray &value) const
{
    Action a = *this;
    a.headers.append({name, value});
    return a;
}

// The third field of each file is the largest buffer: "4096 131072 6291456" gives 6291456; a file
// that can't be read or has another form counts 64 MiB.
qint64 TestServer::socketBufferBytes()
{
    qint64 total = 0;
    for (const char *path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile f(QString::fromLatin1(path));
        const QList<QByteArray> fields =
            f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ') : QList<QByteArray>();
        total += fields.size() == 3 ? fields.last().toLongLong() : 64 * 1024 * 1024;
    }
    return total;
}

// ms below 0 waits for the stop and returns false; 0 only reads the flag; otherwise true if the
// time ran out without a stop.
bool TestServer::waitUnlessStopping(int ms)
{
    std::unique_lock lock(m_stopMutex);
    if (ms < 0) {
        m_stopCondition.wait(lock, [this] { return m_stopping; });
        return false;
    }
    return !m_stopCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

bool TestServer::waitForGate(const QString &gate)
{
    std::unique_lock lock(m_stopMutex);
    // A gate released before the request arrived counts too; a stop wins even over a released
    // gate.
    m_stopCondition.wait(lock, [this, &gate] { return m_stopping || m_releasedGates.contains(gate); });
    return !m_stopping;
}

// Gates are never removed, so every later heldUntil of a released gate answers at once.
void TestServer::release(const QString &gate)
{
    {
        std::lock_guard lock(m_stopMutex);
        m_releasedGates.insert(gate);
    }
    m_stopCondition.notify_all();
}
