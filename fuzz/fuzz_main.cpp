// One libFuzzer target per name: built as tc-fuzz-<name> with
// TC_FUZZ_TARGET set to that name.
#include "FuzzTargets.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Some of the code under test reads the application's settings, and the
    // class circle's text layout needs the application's fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end: the font caches it leaves at its destruction would
    // count as leaks.
    static auto *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app)
    // The code's log lines would cost more than the inputs; a fatal message
    // still ends the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const auto target = [] {
        for (const auto &[name, fn] : fuzz::targets())
            if (name == QLatin1String(TC_FUZZ_TARGET))
                return fn;
        std::abort();
    }();
    // An unusable input is not kept in the run's corpus (libFuzzer's -1).
    const fuzz::Outcome outcome =
        target(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return outcome == fuzz::Outcome::Ran ? 0 : -1;
}
