#pragma once
// Helpers shared by the benchmarks: the result rows, timing, command-line
// anchors, the process's memory, and scroll and event-loop measures.
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace bench {

inline bool quick(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--quick")
            return true;
    return false;
}

// One result row: "ROW\tfigure\tours\tanchor\tratio" (anchor and ratio "-"
// where the figure has no anchor).
inline void row(const QString &figure, double ours, std::optional<double> anchor = std::nullopt, int decimals = 1)
{
    const QString a = anchor ? QString::number(*anchor, 'f', decimals) : QStringLiteral("-");
    const QString r = anchor && *anchor > 0 ? QString::number(ours / *anchor, 'f', 2) : QStringLiteral("-");
    const QByteArray line =
        QStringLiteral("ROW\t%1\t%2\t%3\t%4\n").arg(figure, QString::number(ours, 'f', decimals), a, r).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// A result row of figures already written out ("-" where there is none).
inline void textRow(const QString &figure, const QString &ours, const QString &anchor = QStringLiteral("-"),
                    const QString &ratio = QStringLiteral("-"))
{
    const QByteArray line = QStringLiteral("ROW\t%1\t%2\t%3\t%4\n").arg(figure, ours, anchor, ratio).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

inline void textRow(const char *figure, const QString &ours, const QString &anchor = QStringLiteral("-"),
                    const QString &ratio = QStringLiteral("-"))
{
    textRow(QString::fromUtf8(figure), ours, anchor, ratio);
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

// Ours beside its anchor: the median of each, and the median of the pair
// ratios (ours / anchor), the pairs run alternately so that a burst of load
// from elsewhere falls on both sides alike.
struct Paired
{
    double ours = 0;
    double anchor = 0;
    double ratio = 0; // -1: no pair had an anchor above 0
    bool ok = true;   // every run of both sides gave a figure (>= 0)
};

// The number of pairs: one in quick runs, else five.
inline int pairsFor(bool quick)
{
    return quick ? 1 : 5;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The figures of pairs already run (ours, anchor); a negative figure marks
// a failed run.
inline Paired fromPairs(const std::vector<std::pair<double, double>> &pairs)
{
    std::vector<double> o, a, r;
    Paired p;
    for (const auto &[x, y] : pairs) {
        if (x < 0 || y < 0) {
            p.ok = false;
            continue;
        }
        o.push_back(x);
        a.push_back(y);
        if (y > 0)
            r.push_back(x / y);
    }
    p.ok = p.ok && !o.empty();
    p.ours = median(o);
    p.anchor = median(a);
    p.ratio = r.empty() ? -1 : median(r);
    return p;
}

// Runs pair `i` of `ours` and `anchor`: which side goes first alternates
// with i, so that neither always meets the caches the other warmed.
template <typename Ours, typename Anchor> auto inTurn(int i, Ours &&ours, Anchor &&anchor)
{
    using O = decltype(ours());
    using A = decltype(anchor());
    if (i % 2 == 0) {
        O o = ours();
        return std::pair<O, A>(std::move(o), anchor());
    }
    A a = anchor();
    return std::pair<O, A>(ours(), std::move(a));
}

// `ours` and `anchor` each give one figure (a time, or any figure where
// smaller is better), run alternately `pairs` times.
inline Paired paired(int pairs, const std::function<double()> &ours, const std::function<double()> &anchor)
{
    std::vector<std::pair<double, double>> runs;
    for (int i = 0; i < pairs; ++i)
        runs.push_back(inTurn(i, ours, anchor));
    return fromPairs(runs);
}

// Milliseconds that `fn` takes.
inline double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// The same with both sides timed in milliseconds.
inline Paired pairedMs(int pairs, const std::function<void()> &ours, const std::function<void()> &anchor)
{
    return paired(
        pairs, [&] { return timeMs(ours); }, [&] { return timeMs(anchor); });
}

// A row of a paired figure: the medians and the median pair ratio.
inline void row(const QString &figure, const Paired &p, int decimals = 1)
{
    textRow(figure, p.ok ? QString::number(p.ours, 'f', decimals) : QStringLiteral("failed"),
            QString::number(p.anchor, 'f', decimals),
            p.ok && p.ratio >= 0 ? QString::number(p.ratio, 'f', 2) : QStringLiteral("-"));
}

// Runs a command line to its end; false (and a message) when it fails.
inline bool run(const QString &program, const QStringList &args, const QString &stdinFile = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTextStream(stderr) << "failed: " << program << ' ' << args.join(QLatin1Char(' ')) << '\n';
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

// Starts a new peak of the resident set (Linux: the high-water mark is reset).
inline void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Frames
{
    int count = 0;
    double totalMs = 0;
    double maxMs = 0;
    double meanMs() const { return count ? totalMs / count : 0; }
};

// Scrolls `area` from top to bottom in steps of `step` points, painting
// every frame at once; with `settle`, each frame also handles what it posted
// before the next.
inline Frames scrollFrames(QAbstractScrollArea *area, int step, bool settle = false)
{
    QScrollBar *bar = area->verticalScrollBar();
    QElapsedTimer t;
    Frames f;
    for (int y = 0; y <= bar->maximum(); y += step) {
        t.start();
        bar->setValue(y);
        area->viewport()->repaint();
        if (settle)
            QCoreApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        f.totalMs += ms;
        f.maxMs = std::max(f.maxMs, ms);
        ++f.count;
    }
    return f;
}

// The longest gap between the event loop's turns while it runs, sampled
// every `intervalMs`.
class StallWatch : public QObject
{
public:
    explicit StallWatch(int intervalMs)
    {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double gap = m_clock.nsecsElapsed() / 1e6;
            m_longest = std::max(m_longest, gap);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    // The longest gap; with `countOpen`, the gap still open at the stop too.
    double stop(bool countOpen = true)
    {
        m_timer.stop();
        return countOpen ? std::max(m_longest, m_clock.nsecsElapsed() / 1e6) : m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

} // namespace bench
