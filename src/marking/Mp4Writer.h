#pragma once
#include <QImage>
#include <QString>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Writes one MP4 file: H.264 video (libx264, fast preset) and AAC sound
// (stereo, 44,100 Hz), through libavformat and libavcodec. The file is
// written under a temporary name beside its final path and renamed into
// place by finish(); abort() (and the destructor, unless finished) removes
// what was written. Not thread-safe: one thread drives a writer.
class Mp4Writer
{
public:
    struct Options
    {
        int width = 640;        // even
        int height = 480;       // even
        int timeBaseDen = 1000; // video time stamps count 1/timeBaseDen s
        int frameRate = 30;     // nominal
        bool fastStart = false; // index at the front of the file
        QString preset = QStringLiteral("fast");
    };
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer &) = delete;
    Mp4Writer &operator=(const Mp4Writer &) = delete;

    bool open(const QString &path, const Options &options);
    // A picture of any size, scaled to the writer's size; `pts` in the time
    // base. Pictures whose time stamp does not advance are skipped.
    bool writeImage(const QImage &image, qint64 pts);
    // A YUV 4:2:0 frame of the writer's size, `pts` in the time base.
    bool writeFrame(AVFrame *frame, qint64 pts);
    // Sound, in order, without gaps: interleaved 16-bit stereo frames, or
    // planar float channels of `frames` samples each.
    bool writeAudio(const qint16 *interleaved, int frames);
    bool writeAudio(const float *left, const float *right, int frames);
    // Samples written so far.
    qint64 audioSamples() const { return m_audioSamples + qint64(m_left.size()); }
    // Pads the sound with silence up to `seconds` (nothing when it is longer).
    bool padAudioTo(double seconds);

    // Flushes the encoders, writes the index and renames the file into place.
    bool finish();
    void abort();

    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    const Options &options() const { return m_options; }
    // Video frames given to the encoder.
    int videoFrames() const { return m_videoFrames; }

    // The YUV frame that writeFrame() takes (allocated to the writer's size).
    AVFrame *allocFrame() const;

private:
    bool fail(const QString &what, int code = 0);
    bool encodeVideo(AVFrame *frame);
    bool encodeAudioFrames(bool flush);
    bool drain(AVCodecContext *codec, AVStream *stream);
    void release();

    Options m_options;
    QString m_path;
    QString m_tempPath;
    QString m_error;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    AVFrame *m_yuv = nullptr;
    AVFrame *m_audioFrame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    std::vector<float> m_left, m_right; // sound waiting for a whole AAC frame
    qint64 m_audioSamples = 0;          // samples handed to the encoder
    qint64 m_lastPts = -1;
    int m_videoFrames = 0;
    bool m_headerWritten = false;
    bool m_finished = false;
    bool m_failed = false;
};
