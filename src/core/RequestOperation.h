#pragma once
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>

class QFile;
class QHttpMultiPart;
class OperationQueue;

// The three request settings.
enum class RequestSetting {
    Default,       // 60 s, the HTTP cache rules
    Short,         // 10 s, the HTTP cache rules
    ShortUncached, // 10 s, every local and remote cache ignored
};

// How a call failed: the text shown to the teacher and the transport code.
struct RequestError
{
    QNetworkReply::NetworkError code = QNetworkReply::NoError;
    int httpStatus = 0;
    QString localizedDescription; // short text for the progress overlay
    QString description;          // the whole error, with its code

    // A reply refused for its size: past the app's ceiling of a reply, or of
    // what a packed reply unpacks to ("数据过大").
    static RequestError replyTooLarge();
};

// One call to the server. Made from a request, given its success and
// failure paths, then started (or added to an OperationQueue). Both paths
// run on the main thread. The operation holds its owner (usually the screen
// that sent it) alive until a path has run.
class RequestOperation : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Get, GetJson, FormPost, Multipart, RawUpload, Download };

    using Success = std::function<void(RequestOperation *op, const QByteArray &body)>;
    using Failure = std::function<void(RequestOperation *op, const RequestError &error)>;
    using DownloadProgress = std::function<void(qint64 bytesRead, qint64 totalRead, qint64 expected)>;
    using UploadProgress = std::function<void(qint64 bytesSent, qint64 bytesTotal)>;

    // GET of a formatted address.
    static RequestOperation *get(const QUrl &url, RequestSetting setting = RequestSetting::Default);
    // GET whose reply the client parses as JSON itself (failure when it does not parse).
    static RequestOperation *getJson(const QUrl &url, RequestSetting setting = RequestSetting::Default);
    // "application/x-www-form-urlencoded" post of the fields; the reply must be JSON.
    static RequestOperation *postForm(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                                      RequestSetting setting = RequestSetting::Short);
    // "multipart/form-data" with exactly one part named "uploadFile".
    static RequestOperation *uploadFile(const QUrl &url, const QByteArray &data, const QString &fileName,
                                        const QString &contentType, RequestSetting setting = RequestSetting::Default);
    // POST of raw bytes with the given content type.
    static RequestOperation *postRaw(const QUrl &url, const QByteArray &body, const QString &contentType,
                                     RequestSetting setting = RequestSetting::ShortUncached);
    // POST of a file's bytes with the given content type, read from the file
    // while they are sent. A file that cannot be opened, or is empty, ends
    // the call as a failure without sending anything.
    static RequestOperation *postRawFile(const QUrl &url, const QString &filePath, const QString &contentType,
                                         RequestSetting setting = RequestSetting::ShortUncached);
    // GET whose body streams into `filePath` (written as "<path>.part", renamed when complete).
    static RequestOperation *download(const QUrl &url, const QString &filePath,
                                      RequestSetting setting = RequestSetting::Default);

    // Calls started and not yet answered or dropped, app-wide (main thread).
    static int running() { return s_running; }

    ~RequestOperation() override;

    RequestOperation *onSuccess(Success fn);
    RequestOperation *onFailure(Failure fn);
    RequestOperation *onDownloadProgress(DownloadProgress fn);
    // Bytes of the request body sent so far and in all (-1: not known).
    RequestOperation *onUploadProgress(UploadProgress fn);
    // The object kept alive until the call has answered (a screen, a service).
    RequestOperation *setOwner(QObject *owner);
    // A reply body larger than `bytes` (announced or received) ends the call
    // at once as a failure. 0 (the default) takes the app's ceiling of a
    // JSON or text reply (AppSettings::maxReplyBytes); a download takes the
    // free space of its disk less the app's margin.
    RequestOperation *setMaxBodySize(qint64 bytes);

    void start();
    bool isFinished() const { return m_finished; }
    bool isExecuting() const { return m_reply != nullptr; }
    Kind kind() const { return m_kind; }
    QUrl url() const { return m_request.url(); }
    QString filePath() const { return m_filePath; }
    // The reply's declared content type (for text decoding).
    QByteArray contentType() const { return m_contentType; }
    int httpStatus() const { return m_httpStatus; }

    // Fields the transfer queues use.
    double progress = 0;
    QString stName;
    QString stuId;

Q_SIGNALS:
    void finished();

private:
    RequestOperation(Kind kind, const QNetworkRequest &request, RequestSetting setting);
    void onReadyRead();
    void onReplyFinished();
    void checkBodySize(qint64 received, qint64 total);
    void complete(bool ok, const QByteArray &body, const RequestError &error);

    Kind m_kind;
    QNetworkRequest m_request;
    QString m_sentToken; // "tokenId" of its address or form: the session token it carries
    QByteArray m_body;
    QHttpMultiPart *m_multipart = nullptr;
    QString m_filePath;
    QFile *m_file = nullptr;
    QNetworkReply *m_reply = nullptr;
    Success m_success;
    Failure m_failure;
    DownloadProgress m_progress;
    UploadProgress m_uploadProgress;
    QFile *m_upload = nullptr; // a file posted as the body
    QPointer<QObject> m_owner;
    bool m_holdsOwner = false;
    bool m_started = false;
    bool m_finished = false;
    inline static int s_running = 0;
    qint64 m_lastReceived = 0;
    bool m_writeFailed = false; // a download could not be stored whole
    QByteArray m_chunk;         // a download's buffer between the reply and the file
    QByteArray m_received;      // any other reply's body so far
    qint64 m_maxBody = 0;
    bool m_tooLarge = false; // the body passed m_maxBody
    int m_deadlineMs = 0;    // the whole call, from start to the last byte
    bool m_pastDeadline = false;
    QByteArray m_contentType;
    int m_httpStatus = 0;

    friend class HttpClient;
};

// Runs queued operations at most `maxConcurrent` at a time, in order.
class OperationQueue : public QObject
{
    Q_OBJECT
public:
    explicit OperationQueue(int maxConcurrent = 1, QObject *parent = nullptr);
    void addOperation(RequestOperation *op);
    int operationCount() const; // waiting + running
    int maxConcurrent() const { return m_max; }
    QList<RequestOperation *> operations() const;

Q_SIGNALS:
    void becameEmpty();

private:
    void pump();
    int m_max;
    QList<QPointer<RequestOperation>> m_waiting, m_running;
};

// The one place that makes network requests: time-outs, cache settings.
class HttpClient
{
public:
    static QNetworkAccessManager *manager();
    static QNetworkRequest makeRequest(const QUrl &url, RequestSetting setting);
    // Points the disk cache at the caches folder of the current home
    // (making the manager first when there is none yet).
    static void resetCache();
    // Empties the disk cache and removes its folder (clearing the cache,
    // logging out).
    static void clearCache();
    // Whether a reply from `url` must never reach the disk: the application
    // server's calls and every address that carries the token.
    static bool isPrivate(const QUrl &url);
};
