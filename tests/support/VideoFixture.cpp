#include "VideoFixture.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace Fixtures {

namespace {

struct Writer
{
    AVFormatContext *oc = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = av_packet_alloc();

    ~Writer()
    {
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(oc);
    }

    AVCodecContext *open(AVCodecID id, AVStream **stream, const std::function<void(AVCodecContext *)> &setUp)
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

} // namespace

bool writeVideo(const QString &path, const VideoShape &shape)
{
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray format = shape.container.toLatin1();
    Writer w;
    if (avformat_alloc_output_context2(&w.oc, nullptr, format.constData(), name.constData()) < 0 || !w.oc)
        return false;
    const int width = shape.width, height = shape.height;
    w.video = w.open(AV_CODEC_ID_MPEG4, &w.videoStream, [&](AVCodecContext *c) {
        c->width = width;
        c->height = height;
        c->time_base = AVRational{1, shape.fps};
        c->framerate = AVRational{shape.fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = shape.fps;
    });
    if (!w.video)
        return false;
    if (shape.withSound) {
        w.audio = w.open(AV_CODEC_ID_AAC, &w.audioStream, [](AVCodecContext *c) {
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = 44100;
            c->bit_rate = 64000;
            av_channel_layout_default(&c->ch_layout, 1);
            c->time_base = AVRational{1, 44100};
        });
        if (!w.audio)
            return false;
    }

    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "faststart", 0);
    const bool opened =
        avio_open(&w.oc->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(w.oc, &options) >= 0;
    av_dict_free(&options);
    if (!opened)
        return false;

    // Pictures of one colour.
    w.frame = av_frame_alloc();
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = width;
    w.frame->height = height;
    if (av_frame_get_buffer(w.frame, 0) < 0)
        return false;
    const int r = shape.colour.red(), g = shape.colour.green(), b = shape.colour.blue();
    const int Y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
    const int U = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
    const int V = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
    for (int i = 0; i < shape.frames; ++i) {
        if (av_frame_make_writable(w.frame) < 0)
            return false;
        for (int y = 0; y < height; ++y)
            std::memset(w.frame->data[0] + y * w.frame->linesize[0], Y, width);
        for (int y = 0; y < height / 2; ++y) {
            std::memset(w.frame->data[1] + y * w.frame->linesize[1], U, width / 2);
            std::memset(w.frame->data[2] + y * w.frame->linesize[2], V, width / 2);
        }
        w.frame->pts = i;
        if (!w.send(w.video, w.videoStream, w.frame))
            return false;
    }
    if (!w.send(w.video, w.videoStream, nullptr))
        return false;

    // The tone, as long as the pictures.
    if (w.audio) {
        AVFrame *tone = av_frame_alloc();
        tone->format = AV_SAMPLE_FMT_FLTP;
        tone->nb_samples = w.audio->frame_size;
        av_channel_layout_copy(&tone->ch_layout, &w.audio->ch_layout);
        bool ok = av_frame_get_buffer(tone, 0) >= 0;
        const qint64 total = qint64(shape.frames) * 44100 / shape.fps;
        for (qint64 at = 0; ok && at < total; at += tone->nb_samples) {
            ok = av_frame_make_writable(tone) >= 0;
            auto *samples = reinterpret_cast<float *>(tone->data[0]);
            for (int i = 0; i < tone->nb_samples; ++i)
                samples[i] = 0.2f * float(std::sin(2 * M_PI * 440 * double(at + i) / 44100));
            tone->pts = at;
            ok = ok && w.send(w.audio, w.audioStream, tone);
        }
        ok = ok && w.send(w.audio, w.audioStream, nullptr);
        av_frame_free(&tone);
        if (!ok)
            return false;
    }
    return av_write_trailer(w.oc) >= 0;
}

} // namespace Fixtures
