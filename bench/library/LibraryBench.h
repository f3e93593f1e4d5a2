#pragma once
// What the library's benchmarks share: the result rows, timing, the anchor
// command lines and the process's memory.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

inline bool quick(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--quick")
            return true;
    return false;
}

// One result row: "ROW\tfigure\tours\tanchor\tratio" ("-" where there is no anchor).
inline void row(const QString &figure, double ours, std::optional<double> anchor = std::nullopt, int decimals = 1)
{
    const QString a = anchor ? QString::number(*anchor, 'f', decimals) : QStringLiteral("-");
    const QString r = anchor && *anchor > 0 ? QString::number(ours / *anchor, 'f', 2) : QStringLiteral("-");
    const QByteArray line =
        QStringLiteral("ROW\t%1\t%2\t%3\t%4\n").arg(figure, QString::number(ours, 'f', decimals), a, r).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Milliseconds taken by `fn`: the median of `runs` runs.
inline double medianMs(int runs, const std::function<void()> &fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a command line to its end; false (and a message) when it fails.
inline bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTextStream(stderr) << "anchor failed: " << program << ' ' << args.join(QLatin1Char(' ')) << '\n';
        return false;
    }
    return true;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts a new peak of the resident set (the high-water mark is reset).
inline void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace bench
