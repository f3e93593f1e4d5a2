#pragma once
// Start-up probes: a child process reports, on one line of its output, when
// its first frame of interest was drawn and when its window was shown (both
// on the monotonic clock, in ns), and its resident memory (KiB) then; then it
// ends at once.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace firstframe {

inline qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline qint64 rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Watches every event of the application: the first show of a window, and
// the first paint of a widget that `wanted` accepts.
class Probe : public QObject
{
public:
    explicit Probe(std::function<bool(QWidget *)> wanted) : m_wanted(std::move(wanted)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || m_done)
            return false;
        if (event->type() == QEvent::Show && w->isWindow() && !m_shown)
            m_shown = nowNs();
        if (event->type() == QEvent::Paint && w->isVisible() && m_wanted(w)) {
            m_done = true;
            // Reported once this paint (and the flush that follows it) is over.
            QTimer::singleShot(0, [this] {
                std::printf("FRAME %lld %lld %lld\n", static_cast<long long>(nowNs()), static_cast<long long>(m_shown),
                            static_cast<long long>(rssKb()));
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    std::function<bool(QWidget *)> m_wanted;
    qint64 m_shown = 0;
    bool m_done = false;
};

// A bare window: a label and a button, shown at once.
inline int bareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new Probe([](QWidget *w) { return qobject_cast<QLabel *>(w) != nullptr; }));
    QWidget window;
    window.resize(360, 640);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("登录")));
    layout->addWidget(new QPushButton(QStringLiteral("登录")));
    window.show();
    return app.exec();
}

} // namespace firstframe
