#include "DemoClip.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace {

constexpr int kFps = 15;
constexpr int kRate = 44100;

struct Encoder
{
    AVFormatContext *oc = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *pkt = av_packet_alloc();

    ~Encoder()
    {
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(oc);
    }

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

QImage picture(const QString &title, int i, int frames, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 230, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 172, 132));
    p.drawRect(QRectF(0, height * 0.7, width, height * 0.3));
    const qreal x = 20 + (width - 40) * qreal(i) / std::max(1, frames - 1);
    const qreal bounce = std::abs(std::sin(M_PI * 3 * i / std::max(1, frames))) * height * 0.25;
    p.setBrush(QColor(254, 116, 114));
    p.drawEllipse(QPointF(x, height * 0.62 - bounce), height * 0.08, height * 0.08);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(10, height / 12));
    p.setFont(font);
    p.drawText(QRectF(8, 8, width - 16, height / 5.0), Qt::AlignLeft | Qt::AlignVCenter, title);
    return image;
}

// RGB to the frame's YUV 4:2:0 planes.
void fill(AVFrame *frame, const QImage &image)
{
    for (int y = 0; y < frame->height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uint8_t *Y = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            Y[x] = uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
            if (y % 2 == 0 && x % 2 == 0) {
                frame->data[1][y / 2 * frame->linesize[1] + x / 2] =
                    uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                frame->data[2][y / 2 * frame->linesize[2] + x / 2] =
                    uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            }
        }
    }
}

bool encode(const QString &path, const QString &title, double seconds, int width, int height)
{
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    Encoder e;
    if (avformat_alloc_output_context2(&e.oc, nullptr, "mp4", name.constData()) < 0 || !e.oc)
        return false;
    e.video = e.open(AV_CODEC_ID_MPEG4, &e.videoStream, [&](AVCodecContext *c) {
        c->width = width;
        c->height = height;
        c->time_base = AVRational{1, kFps};
        c->framerate = AVRational{kFps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = kFps;
        c->bit_rate = 400000;
    });
    e.audio = e.open(AV_CODEC_ID_AAC, &e.audioStream, [](AVCodecContext *c) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kRate;
        c->bit_rate = 64000;
        av_channel_layout_default(&c->ch_layout, 1);
        c->time_base = AVRational{1, kRate};
    });
    if (!e.video || !e.audio)
        return false;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "faststart", 0);
    const bool opened =
        avio_open(&e.oc->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(e.oc, &options) >= 0;
    av_dict_free(&options);
    if (!opened)
        return false;

    const int frames = std::max(1, int(std::lround(seconds * kFps)));
    e.frame = av_frame_alloc();
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = width;
    e.frame->height = height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return false;
    for (int i = 0; i < frames; ++i) {
        if (av_frame_make_writable(e.frame) < 0)
            return false;
        fill(e.frame, picture(title, i, frames, width, height));
        e.frame->pts = i;
        if (!e.send(e.video, e.videoStream, e.frame))
            return false;
    }
    if (!e.send(e.video, e.videoStream, nullptr))
        return false;

    AVFrame *tone = av_frame_alloc();
    tone->format = AV_SAMPLE_FMT_FLTP;
    tone->nb_samples = e.audio->frame_size;
    av_channel_layout_copy(&tone->ch_layout, &e.audio->ch_layout);
    bool ok = av_frame_get_buffer(tone, 0) >= 0;
    const qint64 total = qint64(frames) * kRate / kFps;
    for (qint64 at = 0; ok && at < total; at += tone->nb_samples) {
        ok = av_frame_make_writable(tone) >= 0;
        auto *samples = reinterpret_cast<float *>(tone->data[0]);
        for (int i = 0; i < tone->nb_samples; ++i)
            samples[i] = 0.15f * float(std::sin(2 * M_PI * 523.25 * double(at + i) / kRate));
        tone->pts = at;
        ok = ok && e.send(e.audio, e.audioStream, tone);
    }
    ok = ok && e.send(e.audio, e.audioStream, nullptr);
    av_frame_free(&tone);
    return ok && av_write_trailer(e.oc) >= 0;
}

} // namespace

QByteArray DemoClip::mp4(const QString &title, double seconds, int width, int height)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    if (!encode(path, title, seconds, width & ~1, height & ~1))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
