// One libFuzzer target per name: built as tc-fuzz-<name> with
// TC_FUZZ_TARGET set to that name.
#include "FuzzTargets.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Some of the code under test reads the application's settings.
    static QCoreApplication app(*argc, *argv);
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
    target(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return 0;
}
