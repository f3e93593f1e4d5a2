/*
 * Draws made-up camera pictures with QPainter and encodes them with FFmpeg's H.264 encoder, either
 * into a fixed-length MP4 clip or into an endless HLS playlist with its segments. encode() is the
 * one pipeline. It opens the muxer and the encoder, and then, for each frame, asks
 * Target::beforeFrame, draws into an RGB32 QImage, converts that to YUV420P with swscale, sends it
 * and drains the finished packets. At the end it flushes the encoder and writes the trailer.
 * write() wraps encode() in a ".part" file and a rename, streamLive() supplies the HLS options and
 * a pacing callback, and makeMissing() calls write() for each stored camera that has no clip yet.
 */
#include "CameraClips.h"

#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTime>

#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns an FFmpeg error code into readable text for the messages that encode() and drain() return.
QString avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Stores the text when the caller passed an error pointer and returns false, so each failure path
// is a single `return fail(...)`. A null pointer just drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Deleters for the unique_ptr owners in encode(), so every early return frees what was allocated
// so far. This one first closes the output file, which is only open when avio_open ran and set pb,
// and then frees the context.
struct OutputDeleter
{
    void operator()(AVFormatContext *ctx) const
    {
        if (ctx->pb)
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct CodecDeleter
{
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter
{
    void operator()(SwsContext *ctx) const { sws_freeContext(ctx); }
};

// One picture of the clip: the camera's name, the clock and a light that
// sweeps across, so that consecutive frames differ.
void drawFrame(QImage &image, const QString &name, int frame)
{
    const int w = image.width(), h = image.height();
    // The background hue comes from the name's hash modulo 360, so the same camera name gives the
    // same colour from frame to frame.
    const QColor base = QColor::fromHsv(int(qHash(name) % 360), 90, 120);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), base);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // The light crosses the picture once every kFps*4 = 60 frames, which is 4 seconds. For
    // example, frame 30 gives sweep 0.5, and at w = 320 the centre x is -40 + 0.5*400 = 160, the
    // middle of the picture.
    const double sweep = double(frame % (CameraClips::kFps * 4)) / (CameraClips::kFps * 4);
    p.drawEllipse(QPointF(-40 + sweep * (w + 80), h * 0.72), 36, 36);

    QFont title(QStringLiteral("WenQuanYi Micro Hei"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 30, w, 50), Qt::AlignCenter, name);

    // The clock starts at 08:30:00 and advances frame*1000/15 ms. Frame 15 shows 08:30:01, and
    // frame 900, the end of a 60-second clip, shows 08:31:00.
    const QTime clock = QTime(8, 30).addMSecs(frame * 1000 / CameraClips::kFps);
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setPixelSize(40);
    p.setFont(digits);
    p.drawText(QRect(0, 90, w, 60), Qt::AlignCenter, clock.toString(QStringLiteral("HH:mm:ss")));

    QFont small(QStringLiteral("WenQuanYi Micro Hei"));
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QRect(10, h - 26, w - 20, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("● LIVE"));
}

// Writes every packet the encoder has ready. EAGAIN (the encoder wants more input) and EOF (after
// the flush) both end the loop as success. Any other negative code is a failure.
bool drain(AVCodecContext *codec, AVFormatContext *out, AVStream *stream, AVPacket *packet, QString *error)
{
    for (;;) {
        const int rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(error, QStringLiteral("encode: %1").arg(avError(rc)));
        // Packets carry times in the codec's 1/15 time base, but the muxer may set its own stream
        // time base in avformat_write_header, so they are converted before writing.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int wrc = av_interleaved_write_frame(out, packet);
        if (wrc < 0)
            return fail(error, QStringLiteral("write: %1").arg(avError(wrc)));
    }
}

// Where the pictures go: an MP4 file, or a live HLS playlist and its
// segments. `frames` < 0 runs until `beforeFrame` says stop; `beforeFrame`
// (when set) runs before each picture and may wait for its time.
struct Target
{
    QString path;
    // The muxer name given to avformat_alloc_output_context2: "mp4" for clips, "hls" for the live
    // stream.
    const char *format = "mp4";
    // Muxer options handed to avformat_write_header, as key and value pairs.
    QList<std::pair<const char *, QByteArray>> options;
    // With 0, only the header and the trailer are written and no picture is drawn.
    int frames = 0;
    std::function<bool(int frame)> beforeFrame;
};

// Returns true only when every frame, the flush and the trailer were written. Otherwise it stops
// at the first failed step and puts the reason in error.
bool encode(const Target &target, const QString &name, QString *error)
{
    const QByteArray file = QFile::encodeName(target.path);
    AVFormatContext *rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, target.format, file.constData()) < 0 || !rawOut)
        return fail(error, QStringLiteral("no %1 writer").arg(QString::fromLatin1(target.format)));
    std::unique_ptr<AVFormatContext, OutputDeleter> out(rawOut);

    // Prefers the libx264 encoder by name and falls back to whatever encoder is registered for
    // H.264.
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return fail(error, QStringLiteral("no H.264 encoder"));
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(h264));
    AVStream *stream = avformat_new_stream(out.get(), nullptr);
    if (!codec || !stream)
        return fail(error, QStringLiteral("out of memory"));
    codec->width = CameraClips::kWidth;
    codec->height = CameraClips::kHeight;
    codec->time_base = AVRational{1, CameraClips::kFps};
    codec->framerate = AVRational{CameraClips::kFps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame every 30 frames, which is 2 seconds, so each HLS segment of kLiveSegmentSeconds
    // = 2 can begin on a key frame.
    codec->gop_size = CameraClips::kFps * 2;
    // Baseline allows no B-frames. Without them, packets come out in picture order and pts equals
    // the frame index.
    codec->max_b_frames = 0;
    codec->profile = FF_PROFILE_H264_CONSTRAINED_BASELINE;
    av_opt_set(codec->priv_data, "profile", "baseline", 0);
    av_opt_set(codec->priv_data, "preset", "veryfast", 0);
    // Containers that store the codec headers once need them in extradata rather than in the
    // stream. This flag has to be set before avcodec_open2.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(codec.get(), h264, nullptr);
    if (rc < 0)
        return fail(error, QStringLiteral("open encoder: %1").arg(avError(rc)));
    // Copied after the encoder is opened, so the stream parameters include the extradata it
    // produced.
    avcodec_parameters_from_context(stream->codecpar, codec.get());
    stream->time_base = codec->time_base;

    // Muxers flagged AVFMT_NOFILE open their own files. The others need pb opened here before the
    // header is written.
    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        rc = avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(error, QStringLiteral("open %1: %2").arg(target.path, avError(rc)));
    }
    AVDictionary *options = nullptr;
    for (const auto &[key, value] : target.options)
        av_dict_set(&options, key, value.constData(), 0);
    // The header call takes the options it recognises out of the dictionary. Whatever remains is
    // freed right after.
    rc = avformat_write_header(out.get(), &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(error, QStringLiteral("header: %1").arg(avError(rc)));

    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!frame || !packet)
        return fail(error, QStringLiteral("out of memory"));
    frame->format = codec->pix_fmt;
    frame->width = codec->width;
    frame->height = codec->height;
    // The YUV planes are allocated once and reused for every frame.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return fail(error, QStringLiteral("out of memory"));
    // Converts the RGB32 QImage into the encoder's YUV420P at the same 320×240 size.
    std::unique_ptr<SwsContext, ScaleDeleter> scale(sws_getContext(codec->width, codec->height, AV_PIX_FMT_RGB32,
                                                                   codec->width, codec->height, codec->pix_fmt,
                                                                   SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return fail(error, QStringLiteral("no colour conversion"));

    QImage image(codec->width, codec->height, QImage::Format_RGB32);
    // When frames is negative, the loop ends only when beforeFrame answers false.
    for (int i = 0; target.frames < 0 || i < target.frames; ++i) {
        if (target.beforeFrame && !target.beforeFrame(i))
            break;
        drawFrame(image, name, i);
        // The encoder may still hold a reference to the previous frame's buffers, so this gives
        // the frame buffers of its own before they are overwritten.
        if (av_frame_make_writable(frame.get()) < 0)
            return fail(error, QStringLiteral("frame buffer"));
        const uint8_t *src[1] = {image.constBits()};
        const int stride[1] = {int(image.bytesPerLine())};
        sws_scale(scale.get(), src, stride, 0, codec->height, frame->data, frame->linesize);
        // The pts counts frames in the 1/15 time base, so frame 15 is stamped 1 second.
        frame->pts = i;
        rc = avcodec_send_frame(codec.get(), frame.get());
        if (rc < 0)
            return fail(error, QStringLiteral("encode: %1").arg(avError(rc)));
        if (!drain(codec.get(), out.get(), stream, packet.get(), error))
            return false;
    }
    // A null frame puts the encoder into draining mode, and drain() then empties the delayed
    // packets until EOF.
    avcodec_send_frame(codec.get(), nullptr);
    if (!drain(codec.get(), out.get(), stream, packet.get(), error))
        return false;
    rc = av_write_trailer(out.get());
    if (rc < 0)
        return fail(error, QStringLiteral("trailer: %1").arg(avError(rc)));
    return true;
}

} // namespace

QString CameraClips::defaultFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("clips"));
}

QString CameraClips::fileName(qint64 cameraId)
{
    return QStringLiteral("%1.mp4").arg(cameraId);
}

QString CameraClips::livePlaylistName(qint64 cameraId)
{
    return QStringLiteral("%1.m3u8").arg(cameraId);
}

QString CameraClips::url(const SandboxServer &server, qint64 cameraId)
{
    // The live camera's address is its HLS playlist. Every other camera points at its MP4 clip.
    if (cameraId == kLiveCameraId)
        return server.baseUrl() + QStringLiteral("/velmora/live/") + livePlaylistName(cameraId);
    return server.baseUrl() + QStringLiteral("/velmora/camera/") + fileName(cameraId);
}

bool CameraClips::streamLive(const QString &folder, qint64 cameraId, const QString &cameraName,
                             const std::function<bool(bool caughtUp)> &keepGoing, QString *error)
{
    Target target;
    target.path = QDir(folder).filePath(livePlaylistName(cameraId));
    target.format = "hls";
    // A sliding window without an end; segments and playlist are written
    // under temporary names and renamed, so a reader never sees half a file.
    target.options = {
        {"hls_time", QByteArray::number(kLiveSegmentSeconds)},
        {"hls_list_size", QByteArray::number(kLiveSegments)},
        {"hls_flags", "delete_segments+temp_file+omit_endlist"},
        {"hls_segment_filename", QFile::encodeName(QDir(folder).filePath(QStringLiteral("%1-%d.ts").arg(cameraId)))}};
    // The stream runs with no frame limit. Only beforeFrame ends it.
    target.frames = -1;
    // A camera runs all the time: whoever opens its stream finds a playlist
    // with a full window of segments, and a player starts a few segments
    // behind the newest with those to play while the next ones come. A
    // stream that began with the request would hold one segment, and its
    // player would play at the very edge of what is written: it runs dry at
    // every segment and drops the pictures that come late. So the window's
    // pictures are made at once, as if the camera had started that long ago.
    const qint64 backlogMs = qint64(kLiveSegments) * kLiveSegmentSeconds * 1000;
    // With 5 segments of 2 seconds, the backlog is 10000 ms. Frame i is due at i*1000/15 - 10000
    // ms, so frames 0 to 149 are due in the past and are encoded at once. Frame 150 is due at 0
    // ms, and frame 165 at 1000 ms.
    QElapsedTimer clock;
    clock.start();
    target.beforeFrame = [&](int frame) {
        // Then each picture at its time, as a camera sends it.
        const qint64 due = qint64(frame) * 1000 / kFps - backlogMs;
        // Waits until the frame is due, asking keepGoing(true) on each round, so a stop request is
        // noticed during the wait.
        while (clock.elapsed() < due) {
            if (!keepGoing(true))
                return false;
            // Sleeps in steps of at most 50 ms, so keepGoing is asked often. The +1 keeps the
            // sleep from being 0 when the remaining time is below 1 ms.
            QThread::msleep(std::min<qint64>(50, due - clock.elapsed() + 1));
        }
        // caughtUp is false for the backlog frames and true from frame 150 onward, the first frame
        // that is due at or after the start.
        return keepGoing(due >= 0);
    };
    return encode(target, cameraName, error);
}

bool CameraClips::write(const QString &path, const QString &cameraName, int seconds, QString *error)
{
    const QString part = path + QStringLiteral(".part");
    // Clears a leftover part file from an earlier run that failed.
    QFile::remove(part);
    Target target;
    target.path = part;
    target.options = {{"movflags", "faststart"}}; // the index goes first
    // For example, 60 seconds give 900 frames.
    target.frames = seconds * kFps;
    if (!encode(target, cameraName, error)) {
        QFile::remove(part);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so any old clip is removed first.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return fail(error, QStringLiteral("cannot store %1").arg(path));
    }
    return true;
}

bool CameraClips::makeMissing(SandboxStore &store, const QString &folder, QString *error)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create %1").arg(folder));
    const auto cameras = store.query("SELECT id, name FROM camera ORDER BY position, id");
    for (const auto &camera : cameras) {
        const qint64 id = camera.value(QStringLiteral("id")).toLongLong();
        const QString path = QDir(folder).filePath(fileName(id));
        // The live camera has no clip, and clips already present are kept, so only missing ones
        // cost encoding time.
        if (id == kLiveCameraId || QFile::exists(path))
            continue;
        // Stops at the first failure. Clips written before it stay in place.
        if (!write(path, camera.value(QStringLiteral("name")).toString(), kSeconds, error))
            return false;
        SandboxServer::say(QStringLiteral("made the camera clip %1").arg(path));
    }
    return true;
}

void CameraClips::install(SandboxServer &server, const QString &folder)
{
    // An absolute folder: the clips live beside the binary, not in the data.
    server.addFiles(QStringLiteral("/velmora/camera/"), QDir(folder).absolutePath());
}
