/*
 * Joins video files into one square MP4 at 30 pictures a second. Inputs that fail to open are left
 * out. The side is the smaller of the largest upright width and height, rounded down to even. Each
 * input is decoded in turn: a Squarer scales it, crops the centre square and turns it upright, and
 * each picture is written for every output time until the next picture's time. Sound becomes
 * stereo float at the writer's rate, is cut at the pictures' end and is padded with silence there.
 */
#include "VideoJoiner.h"
#include "Mp4Writer.h"

#include <QFile>
#include <QLoggingCategory>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace VideoJoiner {

namespace {

constexpr int kFps = 30;

struct FrameDeleter
{
    // Lets unique_ptr free frames with av_frame_free.
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// One opened input with its decoders.
struct Input
{
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    int width = 0;
    int height = 0;
    int rotation = 0; // clockwise degrees to show the picture upright
    double duration = 0;

    // Frees whatever openInput got to, so an input that failed part-way still cleans up when
    // dropped.
    ~Input()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format)
            avformat_close_input(&format);
    }
};

AVCodecContext *openDecoder(AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return nullptr;
    // Zero lets the library choose the number of decoding threads.
    ctx->thread_count = 0;
    // On a failed set-up the context is freed and set to null, so the caller gets nullptr.
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

bool openInput(const QString &path, Input &in)
{
    if (avformat_open_input(&in.format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(in.format, nullptr) < 0)
        return false;
    in.videoIndex = av_find_best_stream(in.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (in.videoIndex < 0)
        return false;
    AVStream *vs = in.format->streams[in.videoIndex];
    in.video = openDecoder(vs);
    if (!in.video)
        return false;
    in.width = vs->codecpar->width;
    in.height = vs->codecpar->height;
    // An input without a usable picture size is left out.
    if (in.width <= 0 || in.height <= 0)
        return false;
    // av_display_rotation_get gives counter-clockwise degrees. These are negated, rounded to
    // quarter turns and wrapped into 0..3: -90 gives 1, so 90; 90 gives -1, so 3, so 270.
    if (const uint8_t *matrix = av_stream_get_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double ccw = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (!std::isnan(ccw))
            in.rotation = ((int(std::lround(-ccw / 90.0)) % 4 + 4) % 4) * 90;
    }
    in.audioIndex = av_find_best_stream(in.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (in.audioIndex >= 0)
        in.audio = openDecoder(in.format->streams[in.audioIndex]);
    // A missing or unopened sound decoder sets the index to -1, so that input's sound packets are
    // ignored.
    if (!in.audio)
        in.audioIndex = -1;
    // The container duration (AV_TIME_BASE units) comes first, then the stream's own. With neither
    // it stays 0, and join still gives the input one frame.
    if (in.format->duration > 0)
        in.duration = double(in.format->duration) / AV_TIME_BASE;
    else if (vs->duration > 0)
        in.duration = vs->duration * av_q2d(vs->time_base);
    return true;
}

// Rotates a square YUV 4:2:0 picture clockwise by `degrees` into `out`.
void rotateSquare(const AVFrame *in, AVFrame *out, int degrees)
{
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are half the side in 4:2:0, which is why join keeps the side even.
        const int n = plane == 0 ? in->width : in->width / 2;
        const uint8_t *src = in->data[plane];
        uint8_t *dst = out->data[plane];
        const int sl = in->linesize[plane], dl = out->linesize[plane];
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                int dx = x, dy = y;
                // At 90 the pixel at (x, y) goes to (n-1-y, x), so the top-left corner lands
                // top-right (a clockwise turn). Any other degree value copies unchanged.
                if (degrees == 90) {
                    dx = n - 1 - y;
                    dy = x;
                } else if (degrees == 180) {
                    dx = n - 1 - x;
                    dy = n - 1 - y;
                } else if (degrees == 270) {
                    dx = y;
                    dy = n - 1 - x;
                }
                dst[dy * dl + dx] = src[y * sl + x];
            }
        }
    }
}

// Turns decoded pictures of one input into the square.
class Squarer
{
public:
    Squarer(const Input &in, int side) : m_side(side), m_rotation(in.rotation)
    {
        // Scales so the shorter side equals side, with both dimensions even and at least side. For
        // example, 1280 × 720 into side 480 gives s ≈ 0.667 and a scaled size of 852 × 480.
        const double s = double(side) / std::min(in.width, in.height);
        m_scaledW = std::max(side, int(std::lround(in.width * s)) & ~1);
        m_scaledH = std::max(side, int(std::lround(in.height * s)) & ~1);
        m_scaled.reset(alloc(m_scaledW, m_scaledH));
        // Rotation needs a separate square buffer because rotateSquare reads and writes different
        // frames.
        if (m_rotation)
            m_square.reset(alloc(side, side));
    }
    ~Squarer() { sws_freeContext(m_sws); }

    bool convert(const AVFrame *decoded, AVFrame *out)
    {
        // The cached context is reused while the decoded size and format stay the same, and
        // rebuilt when they change.
        m_sws = sws_getCachedContext(m_sws, decoded->width, decoded->height, AVPixelFormat(decoded->format), m_scaledW,
                                     m_scaledH, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // av_frame_make_writable gives out a buffer of its own, copying when the buffer is shared,
        // before it is overwritten.
        if (!m_sws || !m_scaled || av_frame_make_writable(out) < 0)
            return false;
        sws_scale(m_sws, decoded->data, decoded->linesize, 0, decoded->height, m_scaled->data, m_scaled->linesize);
        AVFrame *target = m_rotation ? m_square.get() : out;
        // The middle of the scaled picture.
        const int ox = ((m_scaledW - m_side) / 2) & ~1, oy = ((m_scaledH - m_side) / 2) & ~1;
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const int rows = m_side >> shift, cols = m_side >> shift;
            for (int r = 0; r < rows; ++r)
                std::memcpy(target->data[plane] + r * target->linesize[plane],
                            m_scaled->data[plane] + ((oy >> shift) + r) * m_scaled->linesize[plane] + (ox >> shift),
                            size_t(cols));
        }
        if (m_rotation)
            rotateSquare(m_square.get(), out, m_rotation);
        return true;
    }

    static AVFrame *alloc(int w, int h)
    {
        AVFrame *f = av_frame_alloc();
        if (!f)
            return nullptr;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = h;
        if (av_frame_get_buffer(f, 0) < 0)
            av_frame_free(&f);
        return f;
    }

private:
    int m_side;
    int m_rotation;
    int m_scaledW = 0, m_scaledH = 0;
    SwsContext *m_sws = nullptr;
    FramePtr m_scaled;
    FramePtr m_square;
};

// One decoded sound frame as stereo float.
void toStereo(const AVFrame *f, std::vector<float> &left, std::vector<float> &right)
{
    const int channels = f->ch_layout.nb_channels;
    if (channels <= 0)
        return;
    const auto fmt = AVSampleFormat(f->format);
    // Planar sound keeps each channel in its own plane. Packed sound interleaves them, so the
    // index is sample × channels + channel.
    const bool planar = av_sample_fmt_is_planar(fmt);
    auto sample = [&](int ch, int i) -> float {
        const int plane = planar ? ch : 0;
        const int index = planar ? i : i * channels + ch;
        const uint8_t *d = f->extended_data[plane];
        // Each format is scaled to about -1..1; an unknown format reads as silence.
        switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float *>(d)[index];
        case AV_SAMPLE_FMT_DBL:
            return float(reinterpret_cast<const double *>(d)[index]);
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t *>(d)[index] / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return float(reinterpret_cast<const int32_t *>(d)[index] / 2147483648.0);
        case AV_SAMPLE_FMT_U8:
            return (d[index] - 128) / 128.0f;
        default:
            return 0.0f;
        }
    };
    for (int i = 0; i < f->nb_samples; ++i) {
        left.push_back(sample(0, i));
        // Mono is copied to both sides, and channels beyond the second are not used.
        right.push_back(sample(channels > 1 ? 1 : 0, i));
    }
}

// Linear resampling of one channel to the writer's rate.
std::vector<float> resample(const std::vector<float> &in, int rate)
{
    // For example, 4 samples at half the writer's rate give 8: out[1] sits at pos 0.5, the mean of
    // in[0] and in[1], and out[7] at pos 3.5 clamps both ends to in[3].
    if (rate == Mp4Writer::kSampleRate || in.empty() || rate <= 0)
        return in;
    const size_t n = size_t(double(in.size()) * Mp4Writer::kSampleRate / rate);
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double pos = double(i) * rate / Mp4Writer::kSampleRate;
        const size_t a = std::min(in.size() - 1, size_t(pos));
        const size_t b = std::min(in.size() - 1, a + 1);
        const float t = float(pos - double(a));
        out[i] = in[a] * (1 - t) + in[b] * t;
    }
    return out;
}

} // namespace

Result join(const QStringList &inputs, const QString &output)
{
    Result result;
    std::vector<std::unique_ptr<Input>> opened;
    int maxW = 0, maxH = 0;
    for (const QString &path : inputs) {
        auto in = std::make_unique<Input>();
        if (!openInput(path, *in)) {
            qCInfo(lcVideo) << "join: leaving out an input that does not open";
            continue;
        }
        // A quarter-turned input counts with width and height swapped. For example, 1280 × 720
        // turned 90 plus 640 × 480 give maxW 720, maxH 1280 and a side of 720.
        const bool turned = in->rotation == 90 || in->rotation == 270;
        maxW = std::max(maxW, turned ? in->height : in->width);
        maxH = std::max(maxH, turned ? in->width : in->height);
        opened.push_back(std::move(in));
    }
    result.side = std::min(maxW, maxH) & ~1;
    if (opened.empty() || result.side <= 0) {
        result.error = QStringLiteral("nothing to join");
        return result;
    }

    Mp4Writer writer;
    Mp4Writer::Options options;
    options.width = options.height = result.side;
    // With a time base of 1/30, a picture's timestamp is its output frame number.
    options.timeBaseDen = kFps;
    options.frameRate = kFps;
    options.fastStart = true;
    if (!writer.open(output, options)) {
        result.error = writer.errorString();
        return result;
    }

    FramePtr decoded(av_frame_alloc());
    // pending is the picture being shown and next the one being converted; they swap when a new
    // picture is ready.
    FramePtr pending(writer.allocFrame()), next(writer.allocFrame());
    AVPacket *packet = av_packet_alloc();
    qint64 frame = 0; // pictures written
    // Once ok is false every loop stops, and the file is aborted below.
    bool ok = decoded && pending && next && packet;

    for (const auto &inPtr : opened) {
        if (!ok)
            break;
        Input &in = *inPtr;
        Squarer squarer(in, result.side);
        const qint64 start = frame;
        // Every input gets at least one frame; a 2.5 s input takes 75 frames.
        const qint64 end = start + std::max<qint64>(1, std::llround(in.duration * kFps));
        // soundEnd counts samples from the start of the whole output, matching the writer's
        // running audioSamples.
        const qint64 soundEnd = std::llround(double(end) / kFps * Mp4Writer::kSampleRate);
        AVStream *vs = in.format->streams[in.videoIndex];
        // Times are measured from the video stream's start so that each input begins at 0.
        const qint64 videoStart = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;
        bool havePending = false;
        // Without sound the rate equals the writer's, so nothing gathers in left and right.
        const int rate = in.audio ? in.audio->sample_rate : Mp4Writer::kSampleRate;
        std::vector<float> left, right; // sound of an input at another rate, resampled at its end

        auto emitUntil = [&](double t) {
            // Show the pending picture for every output time before t.
            while (ok && frame < end && double(frame - start) / kFps < t)
                ok = writer.writeFrame(pending.get(), frame++);
        };
        auto takeSound = [&](std::vector<float> &l, std::vector<float> &r) {
            // Sound past the input's end frame is cut. When room is zero or negative, nothing is
            // written.
            const qint64 room = soundEnd - writer.audioSamples();
            const int n = int(std::clamp<qint64>(qint64(l.size()), 0, std::max<qint64>(0, room)));
            if (n > 0)
                ok = ok && writer.writeAudio(l.data(), r.data(), n);
        };
        auto receive = [&](AVCodecContext *codec, bool isVideo) {
            while (ok && avcodec_receive_frame(codec, decoded.get()) >= 0) {
                if (isVideo) {
                    // best_effort_timestamp comes first, then pts, and 0 when neither is set.
                    const qint64 ts = decoded->best_effort_timestamp == AV_NOPTS_VALUE ? decoded->pts
                                                                                       : decoded->best_effort_timestamp;
                    const double t = ts == AV_NOPTS_VALUE ? 0.0 : (ts - videoStart) * av_q2d(vs->time_base);
                    if (!squarer.convert(decoded.get(), next.get())) {
                        ok = false;
                    } else {
                        // The first picture only becomes pending. It is written once its
                        // successor, or the input's end, fixes how long it shows.
                        if (havePending)
                            emitUntil(t);
                        std::swap(pending, next);
                        havePending = true;
                    }
                } else {
                    std::vector<float> l, r;
                    toStereo(decoded.get(), l, r);
                    if (rate == Mp4Writer::kSampleRate) {
                        takeSound(l, r);
                    } else {
                        left.insert(left.end(), l.begin(), l.end());
                        right.insert(right.end(), r.begin(), r.end());
                    }
                }
                av_frame_unref(decoded.get());
            }
        };

        while (ok && av_read_frame(in.format, packet) >= 0) {
            // Packets of other streams, and packets the decoder refuses, are skipped.
            if (packet->stream_index == in.videoIndex && avcodec_send_packet(in.video, packet) >= 0)
                receive(in.video, true);
            else if (packet->stream_index == in.audioIndex && avcodec_send_packet(in.audio, packet) >= 0)
                receive(in.audio, false);
            av_packet_unref(packet);
        }
        // A null packet drains the frames the decoders still hold.
        avcodec_send_packet(in.video, nullptr);
        receive(in.video, true);
        if (in.audio) {
            avcodec_send_packet(in.audio, nullptr);
            receive(in.audio, false);
        }
        // Sound at another rate is resampled in one piece so the interpolation runs across frame
        // borders.
        if (!left.empty()) {
            std::vector<float> l = resample(left, rate), r = resample(right, rate);
            takeSound(l, r);
        }
        if (!havePending) {
            // No picture decoded: black for the input's length.
            std::memset(pending->data[0], 16, size_t(pending->linesize[0]) * result.side);
            std::memset(pending->data[1], 128, size_t(pending->linesize[1]) * result.side / 2);
            std::memset(pending->data[2], 128, size_t(pending->linesize[2]) * result.side / 2);
        }
        // Writes the last picture up to the input's end frame.
        emitUntil(std::numeric_limits<double>::infinity());
        // Silence fills up to the pictures' end, so the next input's sound starts with its first
        // picture.
        ok = ok && writer.padAudioTo(double(end) / kFps);
    }
    av_packet_free(&packet);

    if (!ok) {
        // When the writer has no error text, the failure came from allocating or decoding.
        result.error = writer.errorString().isEmpty() ? QStringLiteral("cannot read the inputs") : writer.errorString();
        writer.abort();
        return result;
    }
    if (!writer.finish()) {
        result.error = writer.errorString();
        return result;
    }
    result.ok = true;
    result.frames = int(frame);
    result.seconds = double(frame) / kFps;
    return result;
}

} // namespace VideoJoiner
