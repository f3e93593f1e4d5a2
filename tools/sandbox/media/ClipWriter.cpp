/*
 * Encodes a Clip into a video file or a live HLS playlist through libavformat and libavcodec.
 * Encoder owns every libav object of one call, so any early `return false` in write still frees
 * them. write opens the video stream and, when asked, an AAC stream, writes the header, then turns
 * each picture into a YUV 4:2:0 frame and sends it with its index as timestamp. It then drains the
 * video encoder, sends generated sound for the same length, drains that, and writes the trailer.
 */
#include "ClipWriter.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace ClipWriter {

namespace {

// Holds the libav state of one write; the destructor frees each member in whatever state the
// failing step left it.
struct Encoder
{
    AVFormatContext *oc = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *frame = nullptr;
    AVFrame *tone = nullptr;
    SwsContext *sws = nullptr;
    AVPacket *pkt = av_packet_alloc();

    ~Encoder()
    {
        // Only a file this code opened is closed here; for a format with AVFMT_NOFILE, such as the
        // playlist writer, pb stays null.
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_frame_free(&tone);
        sws_freeContext(sws);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(oc);
    }

    // Adds a stream and an encoder for `id`, letting `setUp` fill in the context before it opens;
    // returns nullptr when no encoder exists or opening or copying the parameters fails.
    template <class SetUp> AVCodecContext *open(AVCodecID id, AVStream **stream, SetUp setUp)
    {
        const AVCodec *codec = avcodec_find_encoder(id);
        if (!codec)
            return nullptr;
        *stream = avformat_new_stream(oc, nullptr);
        AVCodecContext *c = avcodec_alloc_context3(codec);
        if (!*stream || !c)
            return c;
        setUp(c);
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, c) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        (*stream)->time_base = c->time_base;
        return c;
    }

    // A null frame puts the encoder into draining; the loop then takes every packet it still holds
    // until it reports no more.
    bool send(AVCodecContext *c, AVStream *st, AVFrame *f)
    {
        if (avcodec_send_frame(c, f) < 0)
            return false;
        while (avcodec_receive_packet(c, pkt) >= 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(oc, pkt) < 0)
                return false;
        }
        return true;
    }
};

// RGB to the frame's YUV 4:2:0 planes (studio range), each 2×2 block's
// colour from its top-left pixel.
void fill(AVFrame *frame, const QImage &image)
{
    for (int y = 0; y < frame->height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uint8_t *Y = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // White (255,255,255) gives (220·255+128)/256+16 = 235 and black gives 16, the studio
            // range; grey gives chroma 128 below.
            Y[x] = uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
            if (y % 2 == 0 && x % 2 == 0) {
                // Chroma planes are half size, so only even rows and columns write them; the
                // caller ensures the image covers the frame.
                frame->data[1][y / 2 * frame->linesize[1] + x / 2] =
                    uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                frame->data[2][y / 2 * frame->linesize[2] + x / 2] =
                    uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            }
        }
    }
}

} // namespace

bool write(const QString &path, const Clip &clip)
{
    // Sets libav's log level process-wide.
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray format = clip.container.toLatin1();
    const int width = clip.width, height = clip.height, fps = clip.fps;
    Encoder e;
    if (!clip.picture || avformat_alloc_output_context2(&e.oc, nullptr, format.constData(), name.constData()) < 0 ||
        !e.oc)
        return false;
    // MPEG-4 Part 2 in a file; H.264 in a playlist's MPEG-TS segments, as a
    // camera sends it (GStreamer reads no MPEG-4 Part 2 from MPEG-TS).
    const bool playlist = clip.container == QLatin1String("hls");
    e.video = e.open(playlist ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4, &e.videoStream, [&](AVCodecContext *c) {
        c->width = width;
        c->height = height;
        // With a time base of 1/fps, a frame's pts is simply its index; gop_size fps gives a key
        // frame per second of pictures.
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = fps;
        if (playlist)
            c->max_b_frames = 0;
        if (clip.videoBitRate > 0)
            c->bit_rate = clip.videoBitRate;
    });
    if (!e.video)
        return false;
    if (clip.sound) {
        e.audio = e.open(AV_CODEC_ID_AAC, &e.audioStream, [](AVCodecContext *c) {
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = kSampleRate;
            c->bit_rate = 64000;
            // One channel: the mono track.
            av_channel_layout_default(&c->ch_layout, 1);
            c->time_base = AVRational{1, kSampleRate};
        });
        if (!e.audio)
            return false;
    }

    AVDictionary *options = nullptr;
    if (playlist) {
        // A live playlist: second-long segments, all of them named, no end.
        av_dict_set(&options, "hls_time", "1", 0);
        // A list size of 0 keeps every segment in the playlist.
        av_dict_set(&options, "hls_list_size", "0", 0);
        av_dict_set(&options, "hls_flags", "omit_endlist", 0);
    } else {
        av_dict_set(&options, "movflags", "faststart", 0);
    }
    // The playlist writer opens its files itself.
    const bool opened =
        ((e.oc->oformat->flags & AVFMT_NOFILE) || avio_open(&e.oc->pb, name.constData(), AVIO_FLAG_WRITE) >= 0) &&
        avformat_write_header(e.oc, &options) >= 0;
    // Options the muxer did not consume are dropped here.
    av_dict_free(&options);
    if (!opened)
        return false;

    if (clip.swscale) {
        e.sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
        if (!e.sws)
            return false;
    }
    e.frame = av_frame_alloc();
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = width;
    e.frame->height = height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return false;
    for (int i = 0; i < clip.frames; ++i) {
        if (av_frame_make_writable(e.frame) < 0)
            return false;
        // RGB32 is what fill reads as QRgb and what swscale is told is BGRA. A larger picture is
        // cropped to its top-left width × height; a smaller one fails.
        const QImage image = clip.picture(i).convertToFormat(QImage::Format_RGB32);
        if (image.width() < width || image.height() < height)
            return false;
        if (e.sws) {
            const uint8_t *src[] = {image.constBits()};
            const int stride[] = {int(image.bytesPerLine())};
            sws_scale(e.sws, src, stride, 0, height, e.frame->data, e.frame->linesize);
        } else {
            fill(e.frame, image);
        }
        e.frame->pts = i;
        if (!e.send(e.video, e.videoStream, e.frame))
            return false;
    }
    // Flushes the frames the video encoder still buffers before the sound starts.
    if (!e.send(e.video, e.videoStream, nullptr))
        return false;

    // The sound, as long as the pictures.
    if (e.audio) {
        e.tone = av_frame_alloc();
        e.tone->format = AV_SAMPLE_FMT_FLTP;
        e.tone->nb_samples = e.audio->frame_size;
        av_channel_layout_copy(&e.tone->ch_layout, &e.audio->ch_layout);
        if (av_frame_get_buffer(e.tone, 0) < 0)
            return false;
        // E.g. 15 frames at 15 fps give 44100 samples; in steps of an AAC frame_size of 1024 that
        // is 44 frames, the last covering samples 44032–45055, so sound is asked for a little past
        // the pictures.
        const qint64 total = qint64(clip.frames) * kSampleRate / fps;
        for (qint64 at = 0; at < total; at += e.tone->nb_samples) {
            if (av_frame_make_writable(e.tone) < 0)
                return false;
            auto *samples = reinterpret_cast<float *>(e.tone->data[0]);
            for (int i = 0; i < e.tone->nb_samples; ++i)
                samples[i] = clip.sound(at + i);
            // The audio time base is 1/kSampleRate, so pts counts samples.
            e.tone->pts = at;
            if (!e.send(e.audio, e.audioStream, e.tone))
                return false;
        }
        if (!e.send(e.audio, e.audioStream, nullptr))
            return false;
    }
    // The trailer completes the file; with faststart the MP4 index is moved to the front here.
    return av_write_trailer(e.oc) >= 0;
}

} // namespace ClipWriter
