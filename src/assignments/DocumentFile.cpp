/*
 * Decides from a file's suffix how an attachment is viewed, and prepares the file that view reads.
 * kindOf picks the view, and viewingCopyPath names the copy beside the attachment. makeViewingCopy
 * or makePdfCopy produce that copy, each first passing the shared checkCopy guard, which can
 * answer with an earlier copy without reading the source. decodeText turns a text file's bytes
 * into a string.
 */
#include "assignments/DocumentFile.h"

#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include <optional>

namespace DocumentFile {

namespace {

// Matching is exact and case-sensitive, so "PDF" matches no entry.
bool isOneOf(const QString &suffix, std::initializer_list<const char *> list)
{
    for (const char *entry : list) {
        if (suffix == QLatin1String(entry))
            return true;
    }
    return false;
}

} // namespace

Kind kindOf(const QString &suffix)
{
    // The tests run in order and the first match wins, so a suffix in a fixed list never reaches
    // OfficeConverter or the image reader.
    if (suffix == QLatin1String("pdf"))
        return Kind::Pdf;
    if (isOneOf(suffix, {"txt", "csv", "log", "md", "json", "xml"}))
        return Kind::Text;
    if (isOneOf(suffix, {"htm", "html"}))
        return Kind::Html;
    if (isOneOf(suffix,
                {"mid", "ogg", "xmf", "m4a", "wav", "flac", "mmf", "ape",  "mp2", "acc", "m4r",  "wv",  "mp3", "wma",
                 "aac", "avi", "3gp", "flv", "mov", "mkv",  "mpg", "mpeg", "vob", "ogv", "webm", "mp4", "wmv", "m4v"}))
        return Kind::Media;
    if (OfficeConverter::handles(suffix))
        return Kind::Office;
    // The empty suffix is ruled out first. The formats come from the image plugins present at run
    // time, so the same suffix can be a Picture on one installation and Unsupported on another.
    if (!suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix.toLatin1()))
        return Kind::Picture;
    return Kind::Unsupported;
}

QString viewingCopyPath(const QString &path, const QString &suffix)
{
    const QString copy = path + QLatin1Char('.') + suffix;
    // For example, "a/f" with "docx" gives "a/f.docx.pdf", and with "txt" gives "a/f.txt".
    return kindOf(suffix) == Kind::Office ? copy + QStringLiteral(".pdf") : copy;
}

namespace {

// Whether a copy may be made: std::nullopt when it may, else the answer.
std::optional<CopyResult> checkCopy(const QString &path, const QString &copyPath)
{
    // The copy is checked before the source, so an existing plain file is reused even when the
    // attachment is gone. A link, a directory or any other non-file in the copy's place fails
    // rather than being followed or replaced.
    const QFileInfo copy(copyPath);
    if (copy.isSymLink())
        return CopyResult::Failed;
    if (copy.exists())
        return copy.isFile() ? CopyResult::Existing : CopyResult::Failed;
    const QFileInfo source(path);
    if (source.isSymLink())
        return CopyResult::Failed;
    // Missing is reported only after no copy was found; a source that is a directory also counts
    // as missing.
    if (!source.isFile())
        return CopyResult::Missing;
    return std::nullopt;
}

} // namespace

CopyResult makePdfCopy(const QString &path, const QString &suffix, const QString &copyPath,
                       const OfficeConverter::Options &options, const OfficeConverter::CancelFlag &cancel)
{
    if (const auto answer = checkCopy(path, copyPath))
        return *answer;
    // Every converter outcome other than success and cancellation ends as Unconvertible.
    switch (OfficeConverter::toPdf(path, suffix, copyPath, options, cancel)) {
    case OfficeConverter::Result::Converted:
        return CopyResult::Copied;
    case OfficeConverter::Result::Cancelled:
        return CopyResult::Cancelled;
    case OfficeConverter::Result::Unavailable:
    case OfficeConverter::Result::Failed:
    case OfficeConverter::Result::TimedOut:
        break;
    }
    return CopyResult::Unconvertible;
}

CopyResult makeViewingCopy(const QString &path, const QString &copyPath)
{
    if (const auto answer = checkCopy(path, copyPath))
        return *answer;

    return AtomicFile::copy(path, copyPath) ? CopyResult::Copied : CopyResult::Failed;
}

QString decodeText(const QByteArray &bytes)
{
    // encodingForData recognises a byte-order mark. A UTF-8 mark, or no mark, continues to the
    // UTF-8 attempt below.
    if (auto bom = QStringConverter::encodingForData(bytes); bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        return decoder(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // A single invalid sequence anywhere sends the whole text to GB18030.
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    // Qt may lack a GB18030 codec; in that case the UTF-8 reading is used, with replacement
    // characters where bytes are invalid.
    if (gb.isValid())
        return gb(bytes);
    return QString::fromUtf8(bytes);
}

QString unsupportedMessage(const QString &suffix)
{
    return QStringLiteral("无法在本设备上打开此类文件（.%1）").arg(suffix);
}

} // namespace DocumentFile
