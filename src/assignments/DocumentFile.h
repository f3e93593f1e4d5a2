#pragma once
#include "platform/OfficeConverter.h"

#include <QByteArray>
#include <QString>

// The widget-free half of the attachment document viewer: which kind of
// view shows a file, its viewing copy, and reading text files.
namespace DocumentFile {

enum class Kind {
    Pdf,         // "pdf"
    Text,        // "txt", "csv", "log", "md", "json", "xml": read-only text
    Html,        // "htm", "html": the page's text, nothing loaded
    Picture,     // a picture format this build reads ("jpeg", "bmp", …)
    Media,       // audio and video ("wma", "avi", "m4a", "wav", …): the movie player
    Office,      // "doc(x)", "xls(x)", "ppt(x)": shown as a PDF made from them
    Unsupported, // anything else
};

// By the lower-case suffix.
Kind kindOf(const QString &suffix);

// The viewing copy beside the attachment: the path, ".", the suffix; for an
// Office file the PDF made from it, with ".pdf" added to that.
QString viewingCopyPath(const QString &path, const QString &suffix);

enum class CopyResult {
    Copied,        // the copy was made now
    Existing,      // a copy made earlier is used (the attachment is not read again)
    Missing,       // no attachment file, and no earlier copy
    Failed,        // the copy could not be written, or its place is no plain file
    Unconvertible, // an Office file that LibreOffice could not turn into a PDF (or is missing)
    Cancelled,     // the conversion was stopped: nobody waits for it any more
};
// Copies the attachment to `copyPath` unless a copy is there already.
// Neither side may be a symbolic link; a half-written copy never takes
// the copy's place. Runs on any thread.
CopyResult makeViewingCopy(const QString &path, const QString &copyPath);

// For an Office file of the kind `suffix`: makes the PDF at `copyPath` from
// the attachment unless a copy is there already. Blocks: runs on a worker.
CopyResult makePdfCopy(const QString &path, const QString &suffix, const QString &copyPath,
                       const OfficeConverter::Options &options, const OfficeConverter::CancelFlag &cancel = {});

// Text bytes as UTF-8 (with or without a byte-order mark), UTF-16 with its
// mark, else GB18030.
QString decodeText(const QByteArray &bytes);

// "无法在本设备上打开此类文件（.docx）"
QString unsupportedMessage(const QString &suffix);

} // namespace DocumentFile
