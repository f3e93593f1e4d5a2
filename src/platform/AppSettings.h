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
    // The most a packed reply (the teacher information) may unpack to.
    qint64 maxUnpackedBytes = 64 * 1024 * 1024;

    bool isPad() const { return idiom == Idiom::Pad; }
    QSize effectiveSize() const;

    static AppSettings &instance();
    // Fills from TC_* environment variables, then from options in `args`.
    // Returns false and an error text for an unusable option.
    bool load(const QStringList &args, QString *error = nullptr);
    static QString helpText();
};
