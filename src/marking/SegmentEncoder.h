#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Encodes one recorded segment on a worker thread of its own. The capture
// side pushes pictures and sound as they come; pictures wait in a bounded
// queue, and when the worker lags a new picture is dropped rather than held.
// Sound is never dropped. The file is opened at once at the expected size
// (else at the size of the first picture; other sizes are scaled); finish() writes what is queued, pads the sound with
// silence to the length of the pictures and puts the file in place (Mp4Writer).
class SegmentEncoder
{
public:
    // `done` (ok, error text) runs on the worker thread once the file is
    // finished or has failed.
    using Done = std::function<void(bool ok, const QString &error)>;

    explicit SegmentEncoder(const QString &path, QSize expected = QSize(), int queueCapacity = 15);
    ~SegmentEncoder(); // abandons an unfinished file
    SegmentEncoder(const SegmentEncoder &) = delete;
    SegmentEncoder &operator=(const SegmentEncoder &) = delete;

    // `ms`: the picture's time since the segment started. False: dropped.
    bool pushFrame(const QImage &image, qint64 ms);
    // Interleaved 16-bit stereo at 44,100 Hz that had arrived `ms` after the
    // segment started. Sound running more than 50 ms ahead of that clock (a
    // backlog the input held before the segment began) is left out, oldest
    // first.
    void pushAudio(const QByteArray &pcm, qint64 ms);
    // Ends the segment at `seconds`; `done` follows on the worker thread.
    void finish(double seconds, Done done);

    QString path() const { return m_path; }
    int droppedFrames() const { return m_dropped.load(); }
    int encodedFrames() const { return m_encoded.load(); }

private:
    struct Item
    {
        QImage image; // null for sound
        qint64 ms = 0;
        QByteArray pcm;
    };
    void run();

    const QString m_path;
    const QSize m_expected;
    const int m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    int m_queuedFrames = 0;
    bool m_finishing = false;
    bool m_abandon = false;
    double m_seconds = 0;
    Done m_done;
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_encoded{0};
    std::thread m_thread;
};
