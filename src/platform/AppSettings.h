#pragma once
#include <QSize>
#include <QString>
#include <QStringList>

// The app's settings, taken from command-line options and environment
// variables; nothing here is compiled in except harmless defaults.
struct AppSettings
{
    enum class Idiom { Phone, Pad };

    QString server = QStringLiteral("http://127.0.0.1:80"); // base address, scheme://host:port
    QString home;                                           // the app's home folder
    Idiom idiom = Idiom::Phone;
    QSize size;        // window content size
    QString imKey;     // instant-messaging application key
    QString imService; // instant-messaging service address
    QString photosDir; // the device's photo library folder
    QString bundleName = QStringLiteral("TeacherClient");

    // Time-outs of the request settings, in milliseconds.
    int defaultTimeoutMs = 60000;
    int shortTimeoutMs = 10000;
    // The most time a whole call may take, however steadily its bytes
    // trickle in: the short setting (sign-in among them), the other calls,
    // and file transfers (downloads and uploads of packages and files).
    int shortDeadlineMs = 30000;
    int defaultDeadlineMs = 120000;
    int transferDeadlineMs = 30 * 60000;
    // The most a JSON or text reply body may hold; larger replies fail.
    // Parsed JSON costs tens of times its text, so this also bounds memory.
    qint64 maxReplyBytes = 2 * 1024 * 1024;
    // The most a packed reply (the teacher information) may unpack to.
    qint64 maxUnpackedBytes = 2 * 1024 * 1024;
    // Free space a download or an unpacking always leaves on the disk.
    qint64 freeSpaceMarginBytes = 32 * 1024 * 1024;

    bool isPad() const { return idiom == Idiom::Pad; }
    QSize effectiveSize() const;

    static AppSettings &instance();
    // Fills from TC_* environment variables, then from options in `args`.
    // Returns false and an error text for an unusable option.
    bool load(const QStringList &args, QString *error = nullptr);
    static QString helpText();
};
