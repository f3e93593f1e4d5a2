#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One attachment of a question, as the question JSON lists it.
struct QuestionResource
{
    QString filePath;     // relative to the unpacked folder
    QString fileSuffix;   // the kind, as written (any letter case)
    QString resourceName; // the name shown
};

// What the hub and the marking screen read of an unpacked question package:
// the question JSON "<id>/<id>.json" (its first question id and the
// attachment list), the task text of the question page
// "<id>/<qid>/<qid>.html", and where an attachment's file lies and how a tap
// opens it.
//
// Nothing of a package runs: the page is read as text (no script, no style
// sheet, no picture or other file it names is loaded), and an attachment is
// only reached through a path that stays inside the unpacked folder and
// passes no symbolic link.
class QuestionContent
{
public:
    // How a tap on an attachment opens it, by its lower-case suffix.
    enum class Opening {
        Picture,  // "jpg", "png", "gif": the picture viewer
        Movie,    // "mp3", "mp4", "wmv": a copy with the suffix, in the movie player
        Refused,  // "rmvb": an alert only
        Document, // anything else: the document viewer
    };

    // Whether the question JSON was read (an object).
    bool isValid() const { return m_valid; }
    QString questionId() const { return m_questionId; }
    const QList<QuestionResource> &resources() const { return m_resources; }

    // The question JSON of the assignment; not valid when the file is
    // missing or holds no JSON object.
    static QuestionContent read(const QString &assignmentId);
    static QuestionContent fromJson(const QByteArray &json);

    // The question page of the assignment's question.
    static QString pagePath(const QString &assignmentId, const QString &questionId);
    // The text of the page's body; none when the page cannot be read.
    // UTF-8, else GB18030.
    static std::optional<QString> pageText(const QString &pagePath);
    static QString htmlText(const QString &html);

    // The icon of an attachment row: "picture", "music.png", "media.png" or
    // "fj_other.png" (some suffixes match in one letter case only).
    static QString iconName(const QString &fileSuffix);
    static Opening opening(const QString &fileSuffix);
    // A suffix that may name a file: 1 to 8 letters or digits.
    static bool isValidSuffix(const QString &fileSuffix);
    // The attachment's file: the unpacked folder joined with `filePath`.
    // None when the path is empty, absolute, leads out of the folder or
    // passes a symbolic link (the file itself included).
    static std::optional<QString> attachmentPath(const QString &assignmentId, const QString &filePath);
    // The path of an attachment that may be opened: a valid suffix and a
    // safe path.
    static std::optional<QString> openablePath(const QString &assignmentId, const QuestionResource &resource);
    // The document viewer's title: the name up to its first ".".
    static QString documentTitle(const QString &resourceName);

private:
    bool m_valid = false;
    QString m_questionId;
    QList<QuestionResource> m_resources;
};
