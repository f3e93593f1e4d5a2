#include "TestPatternSource.h"

#include <QPainter>
#include <cmath>

TestPatternSource::TestPatternSource(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Catch up with the clock, one frame per tick at most.
        const qint64 now = m_clock.elapsed();
        if (now * kFps / 1000 < m_next)
            return;
        Q_EMIT frameReady(frameAt(now));
        m_next = now * kFps / 1000 + 1;
    });
}

void TestPatternSource::start()
{
    if (m_timer.isActive())
        return;
    m_clock.start();
    m_next = 0;
    m_timer.start(1000 / kFps / 2);
}

void TestPatternSource::stop()
{
    m_timer.stop();
}

QImage TestPatternSource::frameAt(qint64 ms)
{
    static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    // Colour bars sliding left, a full width every four seconds.
    const int barWidth = kWidth / 7 + 1;
    const int shift = int((ms % 4000) * kWidth / 4000);
    for (int i = -1; i < 8; ++i) {
        const int x = i * barWidth - shift % barWidth;
        p.fillRect(QRect(x, 0, barWidth, kHeight * 2 / 3), bars[((i + shift / barWidth) % 7 + 7) % 7]);
    }
    p.fillRect(QRect(0, kHeight * 2 / 3, kWidth, kHeight / 3), QColor(30, 30, 30));
    // A clock: the long hand turns once a second, the short once a minute.
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kWidth / 2.0, kHeight * 5 / 6.0);
    const double radius = kHeight / 6.0 - 10;
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(QColor(60, 60, 60));
    p.drawEllipse(centre, radius, radius);
    auto hand = [&](double turns, double length, qreal width) {
        const double a = 2 * M_PI * turns - M_PI / 2;
        p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre, centre + QPointF(std::cos(a), std::sin(a)) * length);
    };
    hand(double(ms % 1000) / 1000.0, radius - 6, 3);
    hand(double(ms % 60000) / 60000.0, radius * 0.6, 6);
    // Tenths of a second as a row of lit squares.
    for (int i = 0; i < 10; ++i)
        p.fillRect(QRect(20 + i * 18, kHeight - 30, 14, 14), i <= (ms / 100) % 10 ? Qt::green : Qt::darkGray);
    return image;
}
