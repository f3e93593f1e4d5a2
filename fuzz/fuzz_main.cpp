// One libFuzzer target per name: built as tc-fuzz-<name> with
// TC_FUZZ_TARGET set to that name.
#include "FuzzTargets.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzz::Target target = [] {
        fuzz::Target found = fuzz::target(QStringLiteral(TC_FUZZ_TARGET));
        if (!found)
            std::abort();
        return found;
    }();
    // An unusable input is not kept in the run's corpus (libFuzzer's -1).
    const fuzz::Outcome outcome =
        target(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return outcome == fuzz::Outcome::Ran ? 0 : -1;
}
