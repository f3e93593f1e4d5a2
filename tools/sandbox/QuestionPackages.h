#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Question packages as the school's server hands them out: a zip whose root
// is the unpacked folder of the assignment:
//   <id>.json                 {"questionList":[{"questionId":…}], "resourceList":[…]}
//   <qid>/<qid>.html          the question page (a paragraph of text)
//   res/…                     the attachments: a picture, a short MP3 tone,
//                             a PDF, a text file, a picture with the suffix
//                             "PNG", a JPEG as "jpeg", a 2-s MP4, a made-up
//                             "rmvb" and a small "docx" (and, for the large
//                             demo package, a big photo of noise)
class QuestionPackages
{
public:
    struct Content
    {
        QString assignmentId;
        QString title;
        QString text;       // the task text, shown as the question page's paragraph
        bool large = false; // adds a ~20 MB incompressible picture
    };

    // The package's file in the data folder: <data>/packages/<id>.zip.
    static QString path(const QString &dataDir, const QString &assignmentId);
    // Writes the package (through a temporary file, so a reader never sees
    // half of it). False when it cannot be written.
    static bool write(const QString &dataDir, const Content &content);

    // The parts, also for tests of the sandbox.
    static QByteArray questionJson(const QString &assignmentId, const QString &questionId);
    static QByteArray questionPage(const QString &title, const QString &text);
    static QByteArray picture(const QString &title);
    static QByteArray noisePicture(int megabytes);
    static QByteArray tone(double seconds, double frequency);
    static QByteArray pdf(const QString &title, const QString &text);
    static QByteArray jpeg(const QString &title);
    static QByteArray docx(const QString &title, const QString &text);

    struct Entry
    {
        QString name;
        QByteArray data;
        bool store = false; // no compression (incompressible data)
    };
    static bool writeZip(const QString &path, const QList<Entry> &entries);
};
