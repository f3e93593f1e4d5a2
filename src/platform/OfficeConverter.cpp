/*
 * Runs LibreOffice headless on a private copy of an Office attachment and copies the PDF it makes
 * to the caller's target. toPdf resolves the program, builds a temporary work folder holding a
 * fresh profile, the input copy and an output folder, and writes the profile's settings before
 * starting the process. The process runs in a group of its own, and under `unshare -rn` when
 * networkFreeLauncher found that usable. It is polled every kPollMs and its whole group is stopped
 * on cancel or at the deadline. Only an output that starts with the PDF signature is accepted, and
 * the work folder goes away on every return.
 */
#include "platform/OfficeConverter.h"

#include "platform/AtomicFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <mutex>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcOffice, "tc.platform.office")

namespace {

constexpr int kPollMs = 100;

// The profile's settings: no macros at all, no links followed out of the
// document, no update check.
const char kRegistry[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Jobs/Jobs/org.openoffice.Office.Jobs:Job['UpdateCheck']/Arguments"><prop oor:name="AutoCheckEnabled" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

// An empty name gives nothing; a name with a slash is taken as a path and must be an executable
// regular file, given back absolute; any other name is searched on the PATH, where an empty result
// means not found.
QString findProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// The process and everything it starts form a group of their own, so that
// stopping it stops LibreOffice's own child too.
void startGroup(QProcess &process)
{
    // setsid runs in the child before the program starts, making the child's pid its group id,
    // which is what stopGroup signals.
    process.setChildProcessModifier([] { ::setsid(); });
}

void stopGroup(QProcess &process)
{
    // A negative pid sends the signal to the whole group; the QProcess kill and wait that follow
    // reap the direct child, waiting five seconds at most.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished(5000);
}

// `unshare` can give a process a network namespace of its own (nothing but
// an unconfigured loopback) without privileges where user namespaces are
// allowed; asked once per run.
QString networkFreeLauncher()
{
    // call_once runs the probe once per process even when conversions start on several workers at
    // once, and a failed probe's empty answer is kept as well.
    static std::once_flag once;
    static QString launcher;
    std::call_once(once, [] {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        const QString probe = QStandardPaths::findExecutable(QStringLiteral("true"));
        if (unshare.isEmpty() || probe.isEmpty())
            return;
        QProcess process;
        // Running `true` with -r (a user namespace) and -n (a network namespace) shows whether
        // this system allows both without privileges.
        process.start(unshare, {QStringLiteral("-rn"), probe});
        if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            launcher = unshare;
        else
            process.kill();
    });
    return launcher;
}

bool isPdf(const QString &path)
{
    QFile file(path);
    // Only the first five bytes are compared; a file that cannot be opened counts as no PDF.
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

} // namespace

OfficeConverter::Options &OfficeConverter::defaults()
{
    // One Options for the whole process, built on first use; callers change it through the
    // returned reference.
    static Options options;
    return options;
}

bool OfficeConverter::handles(const QString &suffix)
{
    static const QStringList kinds{QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
                                   QStringLiteral("xlsx"), QStringLiteral("ppt"),  QStringLiteral("pptx")};
    // The comparison is exact and case-sensitive, so "DOCX" is not handled.
    return kinds.contains(suffix);
}

OfficeConverter::Result OfficeConverter::toPdf(const QString &source, const QString &suffix, const QString &pdfPath,
                                               const Options &options, const CancelFlag &cancel)
{
    // Unavailable is decided before the suffix is checked, so a missing LibreOffice is reported
    // even for a kind it would not handle.
    const QString program = findProgram(options.program);
    if (program.isEmpty()) {
        qCInfo(lcOffice) << "no LibreOffice to show an Office document";
        return Result::Unavailable;
    }
    if (!handles(suffix))
        return Result::Failed;

    // The XXXXXX becomes random characters; the folder and all it holds are removed when `work`
    // leaves scope.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tc-office-XXXXXX"));
    if (!work.isValid())
        return Result::Failed;
    const QDir dir(work.path());
    const QString profile = dir.filePath(QStringLiteral("profile"));
    // A fixed input name fixes the output's name: LibreOffice names it after the input's base, so
    // it is looked for as out/document.pdf below.
    const QString input = dir.filePath(QStringLiteral("in/document.") + suffix);
    const QString outDir = dir.filePath(QStringLiteral("out"));
    if (!dir.mkpath(QStringLiteral("profile/user")) || !dir.mkpath(QStringLiteral("in")) ||
        !dir.mkpath(QStringLiteral("out")) || !AtomicFile::copy(source, input))
        return Result::Failed;
    {
        // The settings must exist before the process starts, since the profile folder is handed to
        // it as its user installation.
        QFile registry(dir.filePath(QStringLiteral("profile/user/registrymodifications.xcu")));
        if (!registry.open(QIODevice::WriteOnly) || registry.write(kRegistry) < 0)
            return Result::Failed;
    }

    // The profile is passed as a percent-encoded file URL, so spaces or other special characters
    // in the temporary path survive.
    QStringList args{QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                     QStringLiteral("--headless"),
                     QStringLiteral("--invisible"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--nologo"),
                     QStringLiteral("--nodefault"),
                     QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"),
                     QStringLiteral("--outdir"),
                     outDir,
                     input};
    QString launcher = program;
    if (const QString unshare = networkFreeLauncher(); !unshare.isEmpty()) {
        // Prepending the program and then -rn gives the command `unshare -rn program args…`.
        args.prepend(program);
        args.prepend(QStringLiteral("-rn"));
        launcher = unshare;
    } else {
        qCInfo(lcOffice) << "no network namespace available: LibreOffice runs with its links and macros off";
    }

    QProcess process;
    process.setWorkingDirectory(work.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The svp plugin renders without a display, and DISPLAY is removed so that nothing reaches for
    // an X server.
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    startGroup(process);
    process.start(launcher, args);
    if (!process.waitForStarted(10000)) {
        qCWarning(lcOffice) << "LibreOffice did not start:" << process.errorString();
        return Result::Unavailable;
    }

    // The deadline starts only after the process has started, so the start wait of up to ten
    // seconds is not counted.
    const QDeadlineTimer deadline(options.timeoutMs);
    // Each wait returns after at most kPollMs, so a cancel or the deadline is acted on within
    // about 100 ms; a process that crashed leaves through the NotRunning check and is judged by
    // its output.
    while (!process.waitForFinished(kPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        // Output is read and dropped each round so that a full pipe cannot stall the process.
        process.readAll(); // its chatter is not needed
        if (cancel && cancel->load()) {
            stopGroup(process);
            return Result::Cancelled;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcOffice) << "LibreOffice stopped at the time limit of" << options.timeoutMs << "ms";
            stopGroup(process);
            return Result::TimedOut;
        }
    }

    const QString made = QDir(outDir).filePath(QStringLiteral("document.pdf"));
    if (!QFileInfo(made).isFile() || !isPdf(made)) {
        qCWarning(lcOffice) << "LibreOffice made no PDF; exit code" << process.exitCode();
        return Result::Failed;
    }
    // A target that is a symbolic link is refused, not written through.
    if (QFileInfo(pdfPath).isSymLink() || !AtomicFile::copy(made, pdfPath))
        return Result::Failed;
    return Result::Converted;
}
