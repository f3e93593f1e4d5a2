/*
 * Decodes the first picture of a video file. It opens the container, picks the best video stream
 * and its decoder, feeds that stream's packets until the decoder yields a frame, then converts the
 * frame at its own size to a 32-bit RGB QImage. Every libav object is held by a unique_ptr with a
 * matching deleter, so each early return frees what was made. A failure comes back as a null
 * image, with its text in `error` when one is given.
 */
#include "core/AvVideoFrameReader.h"

#include <QFile>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

QString avErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Each deleter gets the pointer by value and passes its address to the libav free function, which
// clears only that local copy.
struct InputCloser
{
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
struct CodecFreer
{
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleFreer
{
    void operator()(SwsContext *ctx) const { sws_freeContext(ctx); }
};

QImage failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

} // namespace

QImage AvVideoFrameReader::firstFrame(const QString &path, QString *error) const
{
    // Failures are reported through `error`; libav's own console output is
    // kept to fatal errors.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *rawInput = nullptr;
    int rc = avformat_open_input(&rawInput, fileName.constData(), nullptr, nullptr);
    if (rc < 0)
        return failWith(error, avErrorText(rc));
    std::unique_ptr<AVFormatContext, InputCloser> input(rawInput);
    if ((rc = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return failWith(error, avErrorText(rc));

    const AVCodec *codec = nullptr;
    // av_find_best_stream also sets codec to the stream's decoder; a negative result is a libav
    // error code.
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return failWith(error, streamIndex < 0 ? avErrorText(streamIndex) : QStringLiteral("no decoder for the video"));

    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return failWith(error, avErrorText(AVERROR(ENOMEM)));
    if ((rc = avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar)) < 0 ||
        (rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return failWith(error, avErrorText(rc));

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return failWith(error, avErrorText(AVERROR(ENOMEM)));

    // Receive comes first: EAGAIN means the decoder wants more input, so a packet is read. At end
    // of file a null packet starts flushing, after which buffered frames come out and then EOF.
    // EAGAIN after the flush means there is no frame at all.
    bool flushing = false;
    for (;;) {
        rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc >= 0)
            break;
        if (rc != AVERROR(EAGAIN))
            return failWith(error, rc == AVERROR_EOF ? QStringLiteral("the video holds no picture") : avErrorText(rc));
        if (flushing)
            return failWith(error, QStringLiteral("the video holds no picture"));
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF) {
            flushing = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (rc < 0)
            return failWith(error, avErrorText(rc));
        // Packets of other streams are skipped; rc keeps av_read_frame's non-negative result, so
        // the check below passes.
        if (packet->stream_index == streamIndex)
            rc = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        // EAGAIN and a packet of invalid data are tolerated, and reading goes on.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA)
            return failWith(error, avErrorText(rc));
    }

    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0)
        return failWith(error, QStringLiteral("the video frame has no size"));
    // Same size on both sides: only the pixel format changes, to RGB32.
    std::unique_ptr<SwsContext, ScaleFreer> scaler(sws_getContext(
        w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return failWith(error, QStringLiteral("unsupported pixel format"));
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return failWith(error, avErrorText(AVERROR(ENOMEM)));
    // RGB32 is a single plane, so only the first pointer and stride are used.
    uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, dst, dstStride);
    return image;
}
