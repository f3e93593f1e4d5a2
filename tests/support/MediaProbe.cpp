/*
 * Probes a movie file with FFmpeg. It opens the container, reads stream info and picks the best
 * video and audio streams. It then decodes every packet of those streams to count pictures and
 * audio samples, and drains both decoders at the end. Separately, it walks the file's top-level
 * boxes to see whether the index comes first. ok is set only once the container opened and its
 * stream info was read; otherwise every field keeps its default.
 */
#include "MediaProbe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

AVCodecContext *decoderFor(AVStream *stream)
{
    // Returns null when no decoder exists or setup fails. Those streams still report size and
    // codec, but nothing is decoded for them.
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext *ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx && (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0))
        avcodec_free_context(&ctx);
    return ctx;
}

// Whether the top-level "moov" box comes before "mdat".
bool moovFirst(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 at = 0;
    // Each box starts with a 4-byte big-endian size and a 4-byte type. A size of 1 means a 64-bit
    // size follows in bytes 8 to 15. A size of 24 puts the next box at offset 24.
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray head = file.read(16);
        qint64 size =
            (qint64(quint8(head[0])) << 24) | (quint8(head[1]) << 16) | (quint8(head[2]) << 8) | quint8(head[3]);
        const QByteArray type = head.mid(4, 4);
        if (size == 1 && head.size() >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | quint8(head[i]);
        }
        if (type == "moov")
            return true;
        // Reaching mdat first means the index comes after the data. A size under 8, including 0
        // ("to end of file"), ends the walk rather than looping in place.
        if (type == "mdat" || size < 8)
            return false;
        at += size;
    }
    return false;
}

} // namespace

MediaProbe MediaProbe::of(const QString &path)
{
    MediaProbe probe;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return probe;
    }
    // The duration is in AV_TIME_BASE units (microseconds), so 2500000 gives 2.5 s; an unknown or
    // non-positive duration gives 0.
    probe.seconds = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
    const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext *vdec = v >= 0 ? decoderFor(format->streams[v]) : nullptr;
    AVCodecContext *adec = a >= 0 ? decoderFor(format->streams[a]) : nullptr;
    if (v >= 0) {
        probe.width = format->streams[v]->codecpar->width;
        probe.height = format->streams[v]->codecpar->height;
        probe.videoCodec = QString::fromLatin1(avcodec_get_name(format->streams[v]->codecpar->codec_id));
    }
    if (a >= 0) {
        probe.hasAudio = true;
        probe.audioCodec = QString::fromLatin1(avcodec_get_name(format->streams[a]->codecpar->codec_id));
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    qint64 samples = 0;
    // The rate is taken from the audio decoder; with no decoder it is 0 and audioSeconds stays 0.
    int rate = adec ? adec->sample_rate : 0;
    // Drains every frame the decoder has ready. Video adds one picture per frame, and audio adds
    // the frame's samples per channel.
    auto receive = [&](AVCodecContext *ctx, bool video) {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            if (video)
                ++probe.videoFrames;
            else
                samples += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    // Packets of other streams, and packets a decoder rejects, are dropped.
    while (av_read_frame(format, packet) >= 0) {
        if (vdec && packet->stream_index == v && avcodec_send_packet(vdec, packet) >= 0)
            receive(vdec, true);
        else if (adec && packet->stream_index == a && avcodec_send_packet(adec, packet) >= 0)
            receive(adec, false);
        av_packet_unref(packet);
    }
    if (vdec) {
        // A null packet starts draining, so frames the decoder still holds back are counted too.
        avcodec_send_packet(vdec, nullptr);
        receive(vdec, true);
    }
    if (adec) {
        avcodec_send_packet(adec, nullptr);
        receive(adec, false);
    }
    // 441000 samples at 44100 Hz give 10 s.
    probe.audioSeconds = rate > 0 ? double(samples) / rate : 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&vdec);
    avcodec_free_context(&adec);
    avformat_close_input(&format);
    // This check runs on the raw file, after FFmpeg has closed it.
    probe.fastStart = moovFirst(path);
    probe.ok = true;
    return probe;
}
