#include "LibraryMedia.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <functional>

#include <lame/lame.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace LibraryMedia {

namespace {

constexpr int kRate = 44100;

double noteFrequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

void drawCard(QPainter &p, const QSize &size, const QString &title, const QColor &colour)
{
    p.fillRect(QRect(QPoint(0, 0), size), colour);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.lighter(130));
    p.drawEllipse(QPointF(size.width() * 0.8, size.height() * 0.25), size.height() * 0.35, size.height() * 0.35);
    QFont font;
    font.setPixelSize(std::max(12, size.height() / 9));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), size).adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, title);
}

struct ClipWriter
{
    AVFormatContext *oc = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVPacket *pkt = av_packet_alloc();

    ~ClipWriter()
    {
        if (oc && oc->pb)
            avio_closep(&oc->pb);
        av_packet_free(&pkt);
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

QByteArray mp3Tune(const QList<int> &notes, int noteMs)
{
    const int perNote = kRate * noteMs / 1000;
    QList<short> pcm;
    pcm.reserve(perNote * notes.size());
    for (const int note : notes) {
        const double f = note > 0 ? noteFrequency(note) : 0;
        for (int i = 0; i < perNote; ++i) {
            // A soft attack and decay per note, so the notes do not click.
            const double envelope = std::min(1.0, i / 400.0) * std::exp(-3.0 * i / perNote);
            pcm.append(f > 0 ? short(9000 * envelope * std::sin(2 * M_PI * f * i / kRate)) : short(0));
        }
    }

    lame_global_flags *lame = lame_init();
    if (!lame)
        return {};
    lame_set_in_samplerate(lame, kRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 5);
    QByteArray out;
    if (lame_init_params(lame) >= 0) {
        const int chunk = 8192;
        QByteArray buffer(int(1.25 * chunk + 7200), Qt::Uninitialized);
        bool ok = true;
        for (qsizetype at = 0; ok && at < pcm.size(); at += chunk) {
            const int n = int(std::min<qsizetype>(chunk, pcm.size() - at));
            const int written =
                lame_encode_buffer(lame, pcm.constData() + at, nullptr, n,
                                   reinterpret_cast<unsigned char *>(buffer.data()), int(buffer.size()));
            ok = written >= 0;
            if (ok)
                out.append(buffer.constData(), written);
        }
        const int tail = lame_encode_flush(lame, reinterpret_cast<unsigned char *>(buffer.data()), int(buffer.size()));
        if (!ok || tail < 0)
            out.clear();
        else
            out.append(buffer.constData(), tail);
    }
    lame_close(lame);
    return out;
}

bool writeClip(const QString &path, const QString &container, const QString &title, const QColor &colour, int seconds)
{
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    const QByteArray format = container.toLatin1();
    const int width = 320, height = 240, fps = 12;
    ClipWriter w;
    if (avformat_alloc_output_context2(&w.oc, nullptr, format.constData(), name.constData()) < 0 || !w.oc)
        return false;
    w.video = w.open(AV_CODEC_ID_MPEG4, &w.videoStream, [&](AVCodecContext *c) {
        c->width = width;
        c->height = height;
        c->time_base = AVRational{1, fps};
        c->framerate = AVRational{fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = fps;
        c->bit_rate = 400000;
    });
    w.audio = w.open(AV_CODEC_ID_AAC, &w.audioStream, [](AVCodecContext *c) {
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = kRate;
        c->bit_rate = 64000;
        av_channel_layout_default(&c->ch_layout, 1);
        c->time_base = AVRational{1, kRate};
    });
    if (!w.video || !w.audio)
        return false;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "faststart", 0);
    const bool opened =
        avio_open(&w.oc->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(w.oc, &options) >= 0;
    av_dict_free(&options);
    if (!opened)
        return false;

    SwsContext *sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    bool ok = sws && av_frame_get_buffer(frame, 0) >= 0;
    // The card is drawn once; each frame adds the ball to a copy.
    QImage card(width, height, QImage::Format_RGB32);
    {
        QPainter p(&card);
        drawCard(p, card.size(), title, colour);
    }
    QImage image(width, height, QImage::Format_RGB32);
    const int frames = seconds * fps;
    for (int i = 0; ok && i < frames; ++i) {
        image = card.copy();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::yellow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(20 + (width - 40) * double(i) / std::max(1, frames - 1), height - 30), 14, 14);
        p.end();
        ok = av_frame_make_writable(frame) >= 0;
        const uint8_t *src[] = {image.constBits()};
        const int stride[] = {int(image.bytesPerLine())};
        sws_scale(sws, src, stride, 0, height, frame->data, frame->linesize);
        frame->pts = i;
        ok = ok && w.send(w.video, w.videoStream, frame);
    }
    ok = ok && w.send(w.video, w.videoStream, nullptr);
    av_frame_free(&frame);
    sws_freeContext(sws);

    AVFrame *tone = av_frame_alloc();
    tone->format = AV_SAMPLE_FMT_FLTP;
    tone->nb_samples = w.audio->frame_size;
    av_channel_layout_copy(&tone->ch_layout, &w.audio->ch_layout);
    ok = ok && av_frame_get_buffer(tone, 0) >= 0;
    const qint64 total = qint64(seconds) * kRate;
    for (qint64 at = 0; ok && at < total; at += tone->nb_samples) {
        ok = av_frame_make_writable(tone) >= 0;
        auto *samples = reinterpret_cast<float *>(tone->data[0]);
        for (int i = 0; i < tone->nb_samples; ++i) {
            const double t = double(at + i) / kRate;
            const double f = t - std::floor(t) < 0.5 ? 523.25 : 659.25;
            samples[i] = 0.15f * float(std::sin(2 * M_PI * f * t));
        }
        tone->pts = at;
        ok = ok && w.send(w.audio, w.audioStream, tone);
    }
    ok = ok && w.send(w.audio, w.audioStream, nullptr);
    av_frame_free(&tone);
    return ok && av_write_trailer(w.oc) >= 0;
}

QByteArray jpeg(const QString &title, const QColor &colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    drawCard(p, image.size(), title, colour);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

QByteArray htmlPage(const QString &title, const QString &text, const QByteArray &picture)
{
    auto escape = [](const QString &s) { return s.toHtmlEscaped(); };
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title></head>\n"
                       "<body style=\"font-family: sans-serif; margin: 16px\"><h2>%1</h2><p>%2</p>\n"
                       "<img alt=\"%1\" style=\"max-width: 100%\" src=\"data:image/jpeg;base64,%3\"></body></html>\n")
            .arg(escape(title), escape(text), QString::fromLatin1(picture.toBase64()));
    return page.toUtf8();
}

} // namespace LibraryMedia
