#include "RequestOperation.h"
#include "ApiUrl.h"
#include "ReplyHandler.h"
#include "platform/AppSettings.h"
#include "platform/Lifetime.h"
#include "platform/ReplyTunnel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStorageInfo>
#include <QTimer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcNet, "tc.net")

namespace {

QNetworkAccessManager *g_manager = nullptr;
bool g_cacheCleared = false; // the disk cache comes back with the next use of the manager

// A download keeps at most this much of the body in memory: the transfer
// waits for the file to take it instead of queueing the whole body.
constexpr qint64 kDownloadBuffer = 1024 * 1024;
// Any other reply is taken out of the network layer this much at a time and
// measured against its ceiling as it comes: left unbounded, the network
// thread can take in gigabytes of an endless reply before its size is ever
// reported. (On a plain connection, one chunk that announces more than it
// sends is read by the network layer's own thread for as long as data is
// waiting, whatever this says; the manager's plain HTTP goes through the
// reply tunnel, whose connection the network layer reads 64 KiB at a time.)
constexpr qint64 kReplyBuffer = 256 * 1024;

QString describe(QNetworkReply::NetworkError code, int httpStatus)
{
    using E = QNetworkReply::NetworkError;
    switch (code) {
    case E::OperationCanceledError:
    case E::TimeoutError:
        return QStringLiteral("请求超时。");
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
        return QStringLiteral("未能连接到服务器。");
    case E::HostNotFoundError:
        return QStringLiteral("未能找到使用指定主机名的服务器。");
    case E::InsecureRedirectError:
        return QStringLiteral("服务器把请求转到了别处，已停止。");
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::UnknownNetworkError:
        return QStringLiteral("似乎已断开与互联网的连接。");
    default:
        break;
    }
    if (httpStatus >= 400)
        return QStringLiteral("请求失败：服务器返回 %1").arg(httpStatus);
    return QStringLiteral("网络错误（%1）").arg(int(code));
}

QString cacheFolder()
{
    const QString home = AppSettings::instance().home.isEmpty() ? QDir::homePath() : AppSettings::instance().home;
    return home + QStringLiteral("/Library/Caches/http");
}

// The manager's disk cache. It never stores a reply of the application
// server: its addresses and answers carry the password, the token, the chat
// token, check codes and camera addresses. Pictures and other files from
// elsewhere are cached as HTTP allows.
class PrivateDiskCache : public QNetworkDiskCache
{
public:
    using QNetworkDiskCache::QNetworkDiskCache;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        if (HttpClient::isPrivate(metaData.url()))
            return nullptr;
        return QNetworkDiskCache::prepare(metaData);
    }
};

bool acceptedJsonType(const QByteArray &contentType, bool allowZip)
{
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    static const QList<QByteArray> jsonTypes = {"application/json", "text/json", "text/javascript", "text/html"};
    return jsonTypes.contains(type) || (allowZip && type == "application/zip");
}

// The longest a whole call may take: file transfers move whole packages,
// the short setting's calls (sign-in among them) keep the teacher waiting.
int deadlineFor(RequestOperation::Kind kind, RequestSetting setting)
{
    const AppSettings &s = AppSettings::instance();
    using Kind = RequestOperation::Kind;
    if (kind == Kind::Download || kind == Kind::RawUpload || kind == Kind::Multipart)
        return s.transferDeadlineMs;
    return setting == RequestSetting::Default ? s.defaultDeadlineMs : s.shortDeadlineMs;
}

} // namespace

RequestError RequestError::replyTooLarge()
{
    RequestError error;
    error.code = QNetworkReply::UnknownContentError;
    error.localizedDescription = QStringLiteral("数据过大");
    error.description =
        QStringLiteral("Error Domain=HttpClient Code=%1 \"%2\"").arg(int(error.code)).arg(error.localizedDescription);
    return error;
}

// ---------------------------------------------------------------- HttpClient

QNetworkAccessManager *HttpClient::manager()
{
    if (!g_manager) {
        g_manager = new QNetworkAccessManager(QCoreApplication::instance());
        ReplyTunnel::shared().route(g_manager);
        resetCache();
    } else if (g_cacheCleared) {
        resetCache();
    }
    return g_manager;
}

void HttpClient::resetCache()
{
    if (!g_manager) {
        manager(); // makes the manager, whose cache starts in the current home
        return;
    }
    g_cacheCleared = false;
    auto *cache = new PrivateDiskCache(g_manager);
    cache->setCacheDirectory(cacheFolder());
    g_manager->setCache(cache);
}

void HttpClient::clearCache()
{
    if (g_manager && g_manager->cache()) {
        g_manager->cache()->clear();
        g_manager->setCache(nullptr);
        g_cacheCleared = true;
    }
    QDir(cacheFolder()).removeRecursively();
}

bool HttpClient::isPrivate(const QUrl &url)
{
    return url.path().startsWith(QLatin1String("/velmora/mobile/")) ||
           QUrlQuery(url).hasQueryItem(QStringLiteral("tokenId"));
}

QNetworkRequest HttpClient::makeRequest(const QUrl &url, RequestSetting setting)
{
    QNetworkRequest request(url);
    // A redirect never takes the call, and the token in its address, to
    // another host, port or scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (isPrivate(url))
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const AppSettings &s = AppSettings::instance();
    switch (setting) {
    case RequestSetting::Default:
        request.setTransferTimeout(s.defaultTimeoutMs);
        break;
    case RequestSetting::Short:
        request.setTransferTimeout(s.shortTimeoutMs);
        break;
    case RequestSetting::ShortUncached:
        request.setTransferTimeout(s.shortTimeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        break;
    }
    return request;
}

// ---------------------------------------------------------- RequestOperation

RequestOperation::RequestOperation(Kind kind, const QNetworkRequest &request, RequestSetting setting)
    : m_kind(kind), m_request(request), m_sentToken(ApiUrl::writtenToken(request.url())),
      m_deadlineMs(deadlineFor(kind, setting))
{}

RequestOperation::~RequestOperation()
{
    if (m_started && !m_finished)
        --s_running;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    delete m_file;
    delete m_upload;
    delete m_multipart;
    if (m_holdsOwner && m_owner)
        Lifetime::release(m_owner);
}

RequestOperation *RequestOperation::get(const QUrl &url, RequestSetting setting)
{
    return new RequestOperation(Kind::Get, HttpClient::makeRequest(url, setting), setting);
}

RequestOperation *RequestOperation::getJson(const QUrl &url, RequestSetting setting)
{
    auto *op = new RequestOperation(Kind::GetJson, HttpClient::makeRequest(url, setting), setting);
    op->m_request.setRawHeader("Accept", "application/json");
    return op;
}

RequestOperation *RequestOperation::postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                                             RequestSetting setting)
{
    auto *op = new RequestOperation(Kind::FormPost, HttpClient::makeRequest(url, setting), setting);
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += ApiUrl::escape(name).toUtf8() + '=' + ApiUrl::escape(value).toUtf8();
        if (name == QLatin1String("tokenId"))
            op->m_sentToken = value;
    }
    op->m_body = body;
    op->m_request.setHeader(QNetworkRequest::ContentTypeHeader,
                            QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    return op;
}

RequestOperation *RequestOperation::uploadFile(const QUrl &url, const QByteArray &data, const QString &fileName,
                                               const QString &contentType, RequestSetting setting)
{
    auto *op = new RequestOperation(Kind::Multipart, HttpClient::makeRequest(url, setting), setting);
    op->m_multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString safeName = fileName;
    safeName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"uploadFile\"; filename=\"%1\"").arg(safeName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    part.setBody(data);
    op->m_multipart->append(part);
    return op;
}

RequestOperation *RequestOperation::postRaw(const QUrl &url, const QByteArray &body, const QString &contentType,
                                            RequestSetting setting)
{
    auto *op = new RequestOperation(Kind::RawUpload, HttpClient::makeRequest(url, setting), setting);
    op->m_body = body;
    op->m_request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return op;
}

RequestOperation *RequestOperation::postRawFile(const QUrl &url, const QString &filePath, const QString &contentType,
                                                RequestSetting setting)
{
    auto *op = new RequestOperation(Kind::RawUpload, HttpClient::makeRequest(url, setting), setting);
    op->m_filePath = filePath;
    op->m_request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return op;
}

RequestOperation *RequestOperation::download(const QUrl &url, const QString &filePath, RequestSetting setting)
{
    auto *op = new RequestOperation(Kind::Download, HttpClient::makeRequest(url, setting), setting);
    op->m_filePath = filePath;
    return op;
}

RequestOperation *RequestOperation::onSuccess(Success fn)
{
    m_success = std::move(fn);
    return this;
}

RequestOperation *RequestOperation::onFailure(Failure fn)
{
    m_failure = std::move(fn);
    return this;
}

RequestOperation *RequestOperation::onDownloadProgress(DownloadProgress fn)
{
    m_progress = std::move(fn);
    return this;
}

RequestOperation *RequestOperation::onUploadProgress(UploadProgress fn)
{
    m_uploadProgress = std::move(fn);
    return this;
}

RequestOperation *RequestOperation::setOwner(QObject *owner)
{
    if (m_holdsOwner && m_owner)
        Lifetime::release(m_owner);
    m_owner = owner;
    m_holdsOwner = owner != nullptr;
    if (owner)
        Lifetime::hold(owner);
    return this;
}

RequestOperation *RequestOperation::setMaxBodySize(qint64 bytes)
{
    m_maxBody = std::max<qint64>(0, bytes);
    return this;
}

void RequestOperation::start()
{
    if (m_started)
        return;
    m_started = true;
    ++s_running;
    QNetworkAccessManager *nam = HttpClient::manager();
    if (m_maxBody == 0 && m_kind != Kind::Download)
        m_maxBody = AppSettings::instance().maxReplyBytes;
    qCDebug(lcNet) << "request" << redactedUrl(m_request.url());
    switch (m_kind) {
    case Kind::Get:
    case Kind::GetJson:
        m_reply = nam->get(m_request);
        break;
    case Kind::Download: {
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        if (m_maxBody == 0) {
            // Never past the free space, less what the app keeps free.
            const QStorageInfo disk(QFileInfo(m_filePath).absolutePath());
            m_maxBody = std::max<qint64>(1, disk.bytesAvailable() - AppSettings::instance().freeSpaceMarginBytes);
        }
        m_file = new QFile(m_filePath + QStringLiteral(".part"));
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            RequestError error{QNetworkReply::UnknownContentError, 0, QStringLiteral("无法写入文件"),
                               QStringLiteral("无法写入文件 %1").arg(QFileInfo(m_filePath).fileName())};
            QMetaObject::invokeMethod(
                this, [this, error] { complete(false, {}, error); }, Qt::QueuedConnection);
            return;
        }
        m_reply = nam->get(m_request);
        m_reply->setReadBufferSize(kDownloadBuffer);
        connect(m_reply, &QNetworkReply::readyRead, this, &RequestOperation::onReadyRead);
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            const qint64 delta = received - m_lastReceived;
            m_lastReceived = received;
            if (m_progress)
                m_progress(delta, received, total);
        });
        break;
    }
    case Kind::FormPost:
        m_reply = nam->post(m_request, m_body);
        break;
    case Kind::RawUpload:
        if (m_filePath.isEmpty()) {
            m_reply = nam->post(m_request, m_body);
            break;
        }
        m_upload = new QFile(m_filePath);
        if (!m_upload->open(QIODevice::ReadOnly) || m_upload->size() <= 0) {
            RequestError error{QNetworkReply::UnknownContentError, 0, QStringLiteral("无法读取文件"),
                               QStringLiteral("无法读取文件 %1").arg(QFileInfo(m_filePath).fileName())};
            QMetaObject::invokeMethod(
                this, [this, error] { complete(false, {}, error); }, Qt::QueuedConnection);
            return;
        }
        m_reply = nam->post(m_request, m_upload);
        break;
    case Kind::Multipart:
        m_reply = nam->post(m_request, m_multipart);
        m_multipart->setParent(m_reply);
        m_multipart = nullptr;
        break;
    }
    if (m_kind != Kind::Download) {
        m_reply->setReadBufferSize(kReplyBuffer);
        connect(m_reply, &QNetworkReply::readyRead, this, &RequestOperation::onReadyRead);
    }
    connect(m_reply, &QNetworkReply::finished, this, &RequestOperation::onReplyFinished);
    // A reply that fails as it comes (a packed body the network layer will
    // not inflate, say) ends the call then: the network layer itself would
    // finish it only at the transfer time-out.
    connect(m_reply, &QNetworkReply::errorOccurred, this, &RequestOperation::onReplyFinished);
    if (m_uploadProgress)
        connect(m_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (m_uploadProgress)
                m_uploadProgress(sent, total);
        });
    connect(m_reply, &QNetworkReply::downloadProgress, this, &RequestOperation::checkBodySize);
    if (m_deadlineMs > 0) {
        QTimer::singleShot(m_deadlineMs, this, [this] {
            if (!m_reply)
                return;
            m_pastDeadline = true;
            m_reply->abort();
        });
    }
}

void RequestOperation::checkBodySize(qint64 received, qint64 total)
{
    if (m_reply && m_maxBody > 0 && (received > m_maxBody || total > m_maxBody)) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void RequestOperation::onReadyRead()
{
    if (!m_reply)
        return;
    if (!m_file) {
        // A reply kept in memory: never more of it than its ceiling.
        m_received += m_reply->readAll();
        if (m_maxBody > 0 && m_received.size() > m_maxBody && !m_tooLarge) {
            m_tooLarge = true;
            m_received = QByteArray();
            m_reply->abort();
        }
        return;
    }
    // Straight from the reply's buffer into the file, one piece at a time.
    if (m_chunk.isEmpty())
        m_chunk.resize(256 * 1024);
    for (;;) {
        const qint64 n = m_reply->read(m_chunk.data(), m_chunk.size());
        if (n <= 0)
            break;
        if (!m_writeFailed && m_file->write(m_chunk.constData(), n) != n)
            m_writeFailed = true;
    }
}

void RequestOperation::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return; // ended already, on its error
    m_reply = nullptr;
    // Nothing more of it: a reply that failed while still under way stops
    // with its deletion (its error stays as it came).
    reply->disconnect(this);
    reply->deleteLater();
    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (m_contentType.isEmpty())
        m_contentType = reply->rawHeader("Content-Type");

    QByteArray body;
    if (m_tooLarge || m_pastDeadline) {
        // Aborted: nothing more to read, nothing kept.
        m_received = QByteArray();
        if (m_file)
            m_file->close();
    } else if (m_file) {
        m_reply = reply;
        onReadyRead(); // what is left in the buffer
        m_reply = nullptr;
        m_chunk = QByteArray();
        m_file->close();
        // close() flushes; a full disk shows up here at the latest.
        if (m_file->error() != QFileDevice::NoError)
            m_writeFailed = true;
    } else {
        m_reply = reply;
        onReadyRead(); // what is left in the buffer
        m_reply = nullptr;
        body = std::exchange(m_received, QByteArray());
    }

    RequestError error;
    error.code = reply->error();
    if (const std::optional<QNetworkReply::NetworkError> failure = ReplyTunnel::failureOf(reply)) {
        // The tunnel could not reach the server: told as a direct
        // connection would have told it.
        error.code = *failure;
        m_httpStatus = 0;
    }
    error.httpStatus = m_httpStatus;
    bool ok =
        error.code == QNetworkReply::NoError && (m_httpStatus == 0 || (m_httpStatus >= 200 && m_httpStatus < 300));
    if (!ok && error.code == QNetworkReply::NoError)
        error.code = QNetworkReply::UnknownServerError;
    if (m_tooLarge) {
        ok = false;
        error.code = QNetworkReply::UnknownContentError;
        // A download stops at the free space, any other reply at its ceiling.
        error.localizedDescription =
            m_file ? QStringLiteral("存储空间不足") : RequestError::replyTooLarge().localizedDescription;
    } else if (m_pastDeadline) {
        ok = false;
        error.code = QNetworkReply::TimeoutError;
        error.localizedDescription = describe(error.code, 0);
    }

    if (ok && (m_kind == Kind::GetJson || m_kind == Kind::FormPost)) {
        QJsonParseError parseError;
        QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !acceptedJsonType(m_contentType, false)) {
            ok = false;
            error.code = QNetworkReply::UnknownContentError;
            error.localizedDescription = QStringLiteral("未能读取数据，因为它的格式不正确。");
        }
    }
    if (ok && m_kind == Kind::Multipart && !acceptedJsonType(m_contentType, true)) {
        ok = false;
        error.code = QNetworkReply::UnknownContentError;
        error.localizedDescription = QStringLiteral("请求失败：不可接受的内容类型");
    }
    if (m_file) {
        const QString part = m_file->fileName();
        if (ok && m_writeFailed) {
            // A file cut short is no download: report it, keep nothing.
            ok = false;
            error.code = QNetworkReply::UnknownContentError;
            error.localizedDescription = QStringLiteral("无法写入文件");
        }
        if (ok) {
            QFile::remove(m_filePath);
            if (!QFile::rename(part, m_filePath)) {
                ok = false;
                error.code = QNetworkReply::UnknownContentError;
                error.localizedDescription = QStringLiteral("无法写入文件");
            }
        }
        if (!ok)
            QFile::remove(part);
    }
    if (!ok) {
        if (error.localizedDescription.isEmpty())
            error.localizedDescription = describe(error.code, m_httpStatus);
        error.description = QStringLiteral("Error Domain=HttpClient Code=%1 \"%2\"")
                                .arg(m_httpStatus >= 400 ? m_httpStatus : int(error.code))
                                .arg(error.localizedDescription);
        qCInfo(lcNet) << "request failed" << redactedUrl(m_request.url()) << int(error.code) << m_httpStatus;
    }
    complete(ok, body, error);
}

void RequestOperation::complete(bool ok, const QByteArray &body, const RequestError &error)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_started)
        --s_running;
    // What the answer says of the session is read against the token it went with.
    const ReplyHandler::AnswerScope answering(m_sentToken);
    if (ok) {
        progress = 1.0;
        if (m_success)
            m_success(this, body);
    } else if (m_failure) {
        m_failure(this, error);
    }
    Q_EMIT finished();
    if (m_holdsOwner && m_owner) {
        m_holdsOwner = false;
        Lifetime::release(m_owner);
    }
    deleteLater();
}

// ------------------------------------------------------------ OperationQueue

OperationQueue::OperationQueue(int maxConcurrent, QObject *parent) : QObject(parent), m_max(std::max(1, maxConcurrent))
{}

void OperationQueue::addOperation(RequestOperation *op)
{
    m_waiting.append(op);
    connect(op, &RequestOperation::finished, this, [this, op] {
        m_running.removeAll(op);
        pump();
        if (m_running.isEmpty() && m_waiting.isEmpty())
            Q_EMIT becameEmpty();
    });
    pump();
}

int OperationQueue::operationCount() const
{
    return int(m_waiting.size() + m_running.size());
}

QList<RequestOperation *> OperationQueue::operations() const
{
    QList<RequestOperation *> all;
    for (const auto &p : m_running)
        if (p)
            all.append(p);
    for (const auto &p : m_waiting)
        if (p)
            all.append(p);
    return all;
}

void OperationQueue::pump()
{
    m_waiting.removeAll(nullptr);
    m_running.removeAll(nullptr);
    while (m_running.size() < m_max && !m_waiting.isEmpty()) {
        QPointer<RequestOperation> op = m_waiting.takeFirst();
        m_running.append(op);
        op->start();
    }
}
