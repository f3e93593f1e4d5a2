/*
 * Reads an assignment's question JSON into a QuestionContent value, turns a question page into
 * plain text, and sorts and locates attachments. read() reads at most kMaxReadBytes and passes the
 * bytes to fromJson(). An unreadable or oversized file gives empty bytes, which parse to no object
 * and so an invalid result. pageText() feeds a page through htmlText(), which renders it in a
 * document that loads no resources. openablePath() chains isValidSuffix() and attachmentPath(),
 * which keeps a path under QuestionPackage's unpacked folder.
 */
#include "assignments/QuestionContent.h"

#include "assignments/DocumentFile.h"
#include "assignments/QuestionPackage.h"
#include "core/JsonValue.h"
#include "core/StringHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// Pages and JSON files larger than this are not read.
constexpr qint64 kMaxReadBytes = 8 * 1024 * 1024;

// A document that loads nothing a page names: no style sheet, no picture,
// no other file, local or remote.
class OfflineTextDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // An empty QVariant for every request means setHtml() never gets image or style sheet data. An
    // image element still leaves an object replacement character, which htmlText() strips.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    // The size is checked after a successful open. A failed open and a file over 8 MiB both yield
    // an empty array, which callers cannot tell apart from an empty file.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxReadBytes)
        return {};
    return file.readAll();
}

} // namespace

QuestionContent QuestionContent::read(const QString &assignmentId)
{
    return fromJson(readSmallFile(StringHelper::getAssignmentJsonPath(assignmentId)));
}

QuestionContent QuestionContent::fromJson(const QByteArray &json)
{
    QuestionContent content;
    // Empty or malformed bytes give a null document, so m_valid stays false with no question id
    // and no resources.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return content;
    // Valid as soon as the root is an object, even with no "questionList" or "resourceList".
    // Missing keys turn into empty arrays through toArray().
    content.m_valid = true;
    const QJsonObject root = doc.object();
    const QJsonArray questions = root.value(QStringLiteral("questionList")).toArray();
    // Only the first question's id is kept; an empty list leaves questionId empty.
    if (!questions.isEmpty())
        content.m_questionId = jsonText(questions.first().toObject().value(QStringLiteral("questionId")));
    // Each entry is appended even when it is not an object; such an entry is read as an empty
    // object.
    for (const QJsonValue &value : root.value(QStringLiteral("resourceList")).toArray()) {
        const QJsonObject entry = value.toObject();
        content.m_resources.append({jsonText(entry.value(QStringLiteral("filePath"))),
                                    jsonText(entry.value(QStringLiteral("fileSuffix"))),
                                    jsonText(entry.value(QStringLiteral("resourceName")))});
    }
    return content;
}

QString QuestionContent::pagePath(const QString &assignmentId, const QString &questionId)
{
    const QString folder = StringHelper::join(StringHelper::getAssignmentDictrity(assignmentId), assignmentId);
    // For assignment "42" and question "q1": the assignment folder joined with "42", then "q1",
    // then "q1.html".
    return StringHelper::join(StringHelper::join(folder, questionId), questionId + QStringLiteral(".html"));
}

std::optional<QString> QuestionContent::pageText(const QString &pagePath)
{
    QFile file(pagePath);
    // A page that is itself a symbolic link is refused before it is opened. Refusal gives nullopt,
    // while an empty page gives an empty string.
    if (QFileInfo(pagePath).isSymLink() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxReadBytes)
        return std::nullopt;
    return htmlText(DocumentFile::decodeText(file.readAll()));
}

QString QuestionContent::htmlText(const QString &html)
{
    OfflineTextDocument doc;
    doc.setHtml(html);
    // As a page's inner text: blanks for no-break spaces, nothing where a
    // picture stood, no trailing lines.
    QString text = doc.toPlainText();
    // For "a&nbsp;b<img src=x>" followed by blank lines, the result is "a b". Leading whitespace
    // is kept; only trailing whitespace is chopped.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.remove(QChar::ObjectReplacementCharacter);
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString QuestionContent::iconName(const QString &fileSuffix)
{
    // The lists compare in the given case, so "JPG" and "WAV" fall through to "fj_other.png". Only
    // the *AnyCase lists match "MP3" or "WMV".
    static const QStringList pictures{QStringLiteral("jpg"),  QStringLiteral("gif"), QStringLiteral("png"),
                                      QStringLiteral("jpeg"), QStringLiteral("ico"), QStringLiteral("tif"),
                                      QStringLiteral("pcx"),  QStringLiteral("tga"), QStringLiteral("bmp")};
    static const QStringList audio{QStringLiteral("mid"), QStringLiteral("ogg"), QStringLiteral("xmf"),
                                   QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("flac"),
                                   QStringLiteral("mmf"), QStringLiteral("ape"), QStringLiteral("mp2"),
                                   QStringLiteral("acc"), QStringLiteral("m4r"), QStringLiteral("wv")};
    static const QStringList audioAnyCase{QStringLiteral("mp3"), QStringLiteral("wma")};
    static const QStringList video{QStringLiteral("avi"), QStringLiteral("3gp"), QStringLiteral("flv"),
                                   QStringLiteral("mov"), QStringLiteral("mkv"), QStringLiteral("mpg"),
                                   QStringLiteral("vob"), QStringLiteral("ogv"), QStringLiteral("webm")};
    static const QStringList videoAnyCase{QStringLiteral("mp4"), QStringLiteral("rmvb"), QStringLiteral("wmv")};
    if (pictures.contains(fileSuffix))
        return QStringLiteral("picture");
    if (audio.contains(fileSuffix) || audioAnyCase.contains(fileSuffix, Qt::CaseInsensitive))
        return QStringLiteral("music.png");
    if (video.contains(fileSuffix) || videoAnyCase.contains(fileSuffix, Qt::CaseInsensitive))
        return QStringLiteral("media.png");
    return QStringLiteral("fj_other.png");
}

QuestionContent::Opening QuestionContent::opening(const QString &fileSuffix)
{
    // Lower-cased first, so "JPG" opens as Picture even though iconName() shows it as
    // "fj_other.png". Other video suffixes such as "avi" open as Document.
    const QString suffix = fileSuffix.toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("png") || suffix == QLatin1String("gif"))
        return Opening::Picture;
    if (suffix == QLatin1String("mp3") || suffix == QLatin1String("mp4") || suffix == QLatin1String("wmv"))
        return Opening::Movie;
    if (suffix == QLatin1String("rmvb"))
        return Opening::Refused;
    return Opening::Document;
}

bool QuestionContent::isValidSuffix(const QString &fileSuffix)
{
    // The anchored pattern must cover the whole string: "" and "tar.gz" fail, while "jpeg" passes.
    // It is static, so it is compiled once.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{1,8}")));
    return re.match(fileSuffix).hasMatch();
}

std::optional<QString> QuestionContent::attachmentPath(const QString &assignmentId, const QString &filePath)
{
    // Packages made on Windows name folders with "\"; unpacking made them folders.
    QString relative = filePath;
    // Separators are replaced before any check, so "..\\x" becomes "../x" and is caught by the
    // containment check below.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.contains(QChar(0)) || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const QString base = QDir::cleanPath(QuestionPackage::paths(assignmentId).unpacked);
    // cleanPath collapses "..", so "a/../../x" resolves outside base. "." or "a/.." resolve to
    // base itself, which is refused, because the result must name an entry inside the folder.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (path == base || !StringHelper::isInside(base, path))
        return std::nullopt;
    // No symbolic link on the way down, the file itself included.
    QString walk = base;
    // For "sub/f.pdf" the loop tests base/sub, then base/sub/f.pdf. The base folder itself is not
    // tested here.
    for (const QString &part : QDir(base).relativeFilePath(path).split(QLatin1Char('/'))) {
        walk += QLatin1Char('/') + part;
        if (QFileInfo(walk).isSymLink())
            return std::nullopt;
    }
    // Existence is not checked; a missing file still yields a path.
    return path;
}

std::optional<QString> QuestionContent::openablePath(const QString &assignmentId, const QuestionResource &resource)
{
    // A bad suffix returns none before the file system is touched.
    if (!isValidSuffix(resource.fileSuffix))
        return std::nullopt;
    return attachmentPath(assignmentId, resource.filePath);
}

QString QuestionContent::documentTitle(const QString &resourceName)
{
    // "Unit 3.notes.pdf" gives "Unit 3". A name with no dot is returned whole, and a name starting
    // with "." gives "".
    return resourceName.section(QLatin1Char('.'), 0, 0);
}
