#pragma once
// The test process's resident memory, as Linux reports it: the peak since it
// was last reset, for checks that a reply never made the process hold more
// than it may.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace ProcessMemory {

// Whether the peak tells what the process held: AddressSanitizer keeps what
// is freed aside for a while before it is used again, so that there the peak
// also counts memory long given back.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakTellsHeld = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakTellsHeld = false;
#else
inline constexpr bool kPeakTellsHeld = true;
#endif
#else
inline constexpr bool kPeakTellsHeld = true;
#endif

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 if there is none.
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts a new peak: the high-water mark drops to what is resident now.
// False where the system does not allow it.
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// How far the peak has risen above `baseKb` (in bytes).
inline qint64 peakGrowthBytes(qint64 baseKb)
{
    return (statusKb("VmHWM") - baseKb) * 1024;
}

// Whether the peak has risen more than `bound` bytes above `baseKb`, where
// the peak tells what the process held; false elsewhere.
inline bool outgrew(qint64 baseKb, qint64 bound)
{
    return kPeakTellsHeld && peakGrowthBytes(baseKb) > bound;
}

} // namespace ProcessMemory
