/*
 * Runs one segment's encoding on its own thread. pushFrame and pushAudio append to one shared
 * queue under the mutex and wake the worker, which writes items in arrival order. finish stores
 * the end time and callback and shuts out later pushes; the worker then drains the queue, pads the
 * sound and finishes the file. Destroying the encoder before finish sets the abandon flag, which
 * drops the queued items and aborts the file. Either way the destructor joins the thread, so after
 * a finish it blocks until the callback has returned.
 */
#include "SegmentEncoder.h"
#include "Mp4Writer.h"

#include <QColor>

// A capacity below 1 is raised to 1. m_thread is the last member declared, so every other member
// is built before run starts.
SegmentEncoder::SegmentEncoder(const QString &path, QSize expected, int queueCapacity)
    : m_path(path), m_expected(expected), m_capacity(std::max(1, queueCapacity)), m_thread([this] { run(); })
{}

SegmentEncoder::~SegmentEncoder()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_finishing)
            m_abandon = true;
        m_finishing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SegmentEncoder::pushFrame(const QImage &image, qint64 ms)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return false;
        // Only pictures count against the capacity. With 15 pictures queued and the worker behind,
        // the sixteenth returns false and adds one to the dropped count.
        if (m_queuedFrames >= m_capacity) {
            ++m_dropped;
            return false;
        }
        m_queue.push_back(Item{image, ms, {}});
        ++m_queuedFrames;
    }
    m_wake.notify_one();
    return true;
}

void SegmentEncoder::pushAudio(const QByteArray &pcm, qint64 ms)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_queue.push_back(Item{QImage(), ms, pcm});
    }
    m_wake.notify_one();
}

void SegmentEncoder::finish(double seconds, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            return;
        m_finishing = true;
        m_seconds = seconds;
        m_done = std::move(done);
    }
    m_wake.notify_all();
}

void SegmentEncoder::run()
{
    Mp4Writer writer;
    bool opened = false;
    QByteArray early; // sound that came before the first picture
    qint64 soundFrames = 0;
    qint64 lastMs = -1;
    auto open = [&](QSize size) {
        Mp4Writer::Options options;
        options.width = size.width();
        options.height = size.height();
        options.timeBaseDen = 1000;
        opened = true;
        if (!writer.open(m_path, options))
            return;
        if (!early.isEmpty())
            writer.writeAudio(reinterpret_cast<const qint16 *>(early.constData()), int(early.size() / 4));
        early.clear();
    };
    if (m_expected.isValid() && !m_expected.isEmpty())
        open(m_expected);

    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_finishing; });
            // Abandon is tested before the queue, so items still waiting are discarded.
            if (m_abandon)
                break;
            if (m_queue.empty())
                break; // finishing, everything written
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (!item.image.isNull())
                --m_queuedFrames;
        }
        if (!item.image.isNull()) {
            if (!opened)
                open(item.image.size());
            // A picture stamped at or before the last written time is skipped and is not counted
            // as encoded.
            if (item.ms > lastMs && writer.writeImage(item.image, item.ms)) {
                lastMs = item.ms;
                ++m_encoded;
            }
        } else {
            // No sound ahead of the clock: keep the newest part of the piece.
            const qint64 allowed = (item.ms + 50) * 44100 / 1000 - soundFrames;
            // Sound is counted in frames of 4 bytes (two 16-bit channels). At 1000 ms with nothing
            // written yet, allowed is 1050 × 44100 / 1000 = 46305, so a 50000-frame piece keeps
            // only its last 46305 frames.
            const qint64 frames = std::min<qint64>(item.pcm.size() / 4, std::max<qint64>(0, allowed));
            const QByteArray pcm = item.pcm.right(frames * 4);
            soundFrames += frames;
            // Until the file opens, sound is held in early and written right after opening.
            if (!opened)
                early += pcm;
            else if (!pcm.isEmpty())
                writer.writeAudio(reinterpret_cast<const qint16 *>(pcm.constData()), int(frames));
        }
    }

    if (m_abandon) {
        writer.abort();
        return;
    }
    if (!opened) {
        // No picture came at all: a black one keeps the file whole.
        QImage black(640, 480, QImage::Format_RGB32);
        black.fill(Qt::black);
        open(black.size());
        if (writer.writeImage(black, 0)) {
            lastMs = 0;
            ++m_encoded;
        }
    }
    // Every segment has a sound track as long as its pictures.
    writer.padAudioTo(std::max(m_seconds, (lastMs + 33) / 1000.0));
    const bool ok = writer.finish();
    if (m_done)
        m_done(ok, writer.errorString());
}
