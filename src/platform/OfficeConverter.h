#pragma once
#include <QString>

#include <atomic>
#include <memory>

// Word, Excel and PowerPoint files as the phone's own viewer shows them:
// LibreOffice, run headless, turns them into a PDF.
//
// Each conversion is a LibreOffice process of its own: a fresh profile and
// work folder under the user's temporary folder (removed afterwards), no
// network where the system lets a process drop it (a network namespace of
// its own), macros off, a time limit, and the attachment read from a copy so
// that nothing is written beside it. The PDF takes the target's place only
// when complete.
class OfficeConverter
{
public:
    enum class Result {
        Converted,   // the PDF is in place
        Unavailable, // LibreOffice is not installed
        Failed,      // LibreOffice ran but made no PDF
        TimedOut,    // stopped at the time limit
        Cancelled,   // stopped because the caller no longer wants it
    };

    struct Options
    {
        QString program = QStringLiteral("soffice"); // found on the PATH, or a path
        int timeoutMs = 120000;                      // the longest one conversion may take
    };
    // What the app's conversions use (tests point it elsewhere).
    static Options &defaults();

    // Set from any thread to stop a running conversion.
    using CancelFlag = std::shared_ptr<std::atomic_bool>;
    static CancelFlag makeCancelFlag() { return std::make_shared<std::atomic_bool>(false); }

    // doc, docx, xls, xlsx, ppt, pptx (lower case).
    static bool handles(const QString &suffix);

    // Converts `source`, a file of the kind `suffix`, into the PDF
    // `pdfPath`. Blocks until done: call it on a worker.
    static Result toPdf(const QString &source, const QString &suffix, const QString &pdfPath, const Options &options,
                        const CancelFlag &cancel = {});
};
