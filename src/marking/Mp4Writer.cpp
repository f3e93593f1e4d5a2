/*
 * open builds the muxer, both encoders and their frames, then writes the header into a hidden part
 * file. Pictures then go through writeImage or writeFrame, and sound goes through writeAudio or
 * padAudioTo into queues that encodeAudioFrames cuts into encoder-sized frames. drain hands every
 * ready packet of either encoder to the interleaving muxer. finish flushes both encoders, writes
 * the trailer and renames the part file over the final path, while abort or a failed finish
 * deletes it. Every error goes through fail, which sets m_failed so that later writes return
 * false.
 */
#include "Mp4Writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

Q_LOGGING_CATEGORY(lcVideo, "tc.marking.video")

namespace {
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}
} // namespace

Mp4Writer::~Mp4Writer()
{
    if (!m_finished)
        abort();
    release();
}

bool Mp4Writer::fail(const QString &what, int code)
{
    // Always returns false, so callers can return fail(...) directly; a zero code gives the bare
    // description without library text.
    m_failed = true;
    m_error = code ? QStringLiteral("%1: %2").arg(what, avError(code)) : what;
    qCWarning(lcVideo) << "MP4 writer:" << m_error;
    return false;
}

bool Mp4Writer::open(const QString &path, const Options &options)
{
    // The encoders' chatter (settings, statistics) stays out of the log.
    static std::once_flag quiet;
    // The libav log level is global to the process, so it is lowered once for all writers, and
    // never when it is already at errors or below.
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR);
    });
    m_options = options;
    // Clearing the low bit rounds an odd size down to even, as 4:2:0 chroma halves each dimension;
    // e.g. 641×481 becomes 640×480, and 1 becomes 0, which fails the check below.
    m_options.width &= ~1;
    m_options.height &= ~1;
    m_path = path;
    const QFileInfo info(path);
    // The part file sits hidden in the same folder, e.g. "clip.mp4" is written as
    // ".clip.mp4.part", so the final rename never crosses folders.
    m_tempPath = info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".part"));
    if (m_options.width <= 0 || m_options.height <= 0)
        return fail(QStringLiteral("no picture size"));

    // The muxer reopens the file by this name to move the index to the front.
    int rc = avformat_alloc_output_context2(&m_format, nullptr, "mp4", QFile::encodeName(m_tempPath).constData());
    if (rc < 0 || !m_format)
        return fail(QStringLiteral("no MP4 muxer"), rc);

    // Video: H.264 through libx264.
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return fail(QStringLiteral("no H.264 encoder"));
    m_videoStream = avformat_new_stream(m_format, nullptr);
    m_video = avcodec_alloc_context3(h264);
    if (!m_videoStream || !m_video)
        return fail(QStringLiteral("out of memory"));
    m_video->width = m_options.width;
    m_video->height = m_options.height;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->time_base = AVRational{1, m_options.timeBaseDen};
    m_video->framerate = AVRational{m_options.frameRate, 1};
    m_video->gop_size = m_options.frameRate * 2;
    // When the muxer demands global headers, the encoder puts them in its extradata, which
    // avcodec_parameters_from_context then copies into the stream.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(m_video->priv_data, "preset", m_options.preset.toLatin1().constData(), 0);
    if ((rc = avcodec_open2(m_video, h264, nullptr)) < 0)
        return fail(QStringLiteral("cannot open the H.264 encoder"), rc);
    avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
    // The stream time base is only a request that avformat_write_header may change, which is why
    // drain rescales every packet.
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;

    // Sound: AAC, stereo, 44.1 kHz.
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return fail(QStringLiteral("no AAC encoder"));
    m_audioStream = avformat_new_stream(m_format, nullptr);
    m_audio = avcodec_alloc_context3(aac);
    if (!m_audioStream || !m_audio)
        return fail(QStringLiteral("out of memory"));
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = kSampleRate;
    av_channel_layout_default(&m_audio->ch_layout, kChannels);
    m_audio->bit_rate = 96000;
    m_audio->time_base = AVRational{1, kSampleRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(m_audio, aac, nullptr)) < 0)
        return fail(QStringLiteral("cannot open the AAC encoder"), rc);
    avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
    m_audioStream->time_base = m_audio->time_base;

    m_yuv = allocFrame();
    m_audioFrame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_yuv || !m_audioFrame || !m_packet)
        return fail(QStringLiteral("out of memory"));
    m_audioFrame->format = m_audio->sample_fmt;
    m_audioFrame->sample_rate = kSampleRate;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout);

    // A part file left at this name is removed before avio_open creates the file anew.
    QFile::remove(m_tempPath);
    if ((rc = avio_open(&m_format->pb, QFile::encodeName(m_tempPath).constData(), AVIO_FLAG_WRITE)) < 0)
        return fail(QStringLiteral("cannot create the file"), rc);
    AVDictionary *muxOptions = nullptr;
    // With faststart the muxer rewrites the file at the trailer to put the index first, reopening
    // it by the name given to the context.
    if (m_options.fastStart)
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    rc = avformat_write_header(m_format, &muxOptions);
    av_dict_free(&muxOptions);
    if (rc < 0)
        return fail(QStringLiteral("cannot start the file"), rc);
    m_headerWritten = true;
    return true;
}

AVFrame *Mp4Writer::allocFrame() const
{
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_options.width;
    frame->height = m_options.height;
    if (av_frame_get_buffer(frame, 0) < 0)
        av_frame_free(&frame);
    return frame;
}

bool Mp4Writer::writeImage(const QImage &image, qint64 pts)
{
    if (m_failed || !m_headerWritten)
        return false;
    // A time stamp not beyond the last one is dropped but reported as success; e.g. stamps 0, 33,
    // 33, 66 encode three pictures.
    if (pts <= m_lastPts)
        return true;
    // On a little-endian machine, RGB32 and ARGB32 pixels lie in memory as B, G, R, A bytes,
    // matching AV_PIX_FMT_BGRA; any other format is converted first.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    m_sws = sws_getCachedContext(m_sws, rgb.width(), rgb.height(), AV_PIX_FMT_BGRA, m_options.width, m_options.height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return fail(QStringLiteral("cannot convert the picture"));
    // The encoder may still hold the previous picture's buffer; make_writable gives a fresh one
    // instead of overwriting it.
    if (av_frame_make_writable(m_yuv) < 0)
        return fail(QStringLiteral("out of memory"));
    const uint8_t *src[1] = {rgb.constBits()};
    const int stride[1] = {int(rgb.bytesPerLine())};
    sws_scale(m_sws, src, stride, 0, rgb.height(), m_yuv->data, m_yuv->linesize);
    return writeFrame(m_yuv, pts);
}

bool Mp4Writer::writeFrame(AVFrame *frame, qint64 pts)
{
    if (m_failed || !m_headerWritten)
        return false;
    if (pts <= m_lastPts)
        return true;
    m_lastPts = pts;
    frame->pts = pts;
    ++m_videoFrames;
    return encodeVideo(frame);
}

bool Mp4Writer::encodeVideo(AVFrame *frame)
{
    const int rc = avcodec_send_frame(m_video, frame);
    // A null frame signals the end of the stream; a repeated end signal returns AVERROR_EOF, which
    // counts as success here.
    if (rc < 0 && !(frame == nullptr && rc == AVERROR_EOF))
        return fail(QStringLiteral("cannot encode a picture"), rc);
    return drain(m_video, m_videoStream);
}

bool Mp4Writer::drain(AVCodecContext *codec, AVStream *stream)
{
    for (;;) {
        int rc = avcodec_receive_packet(codec, m_packet);
        // EAGAIN means the encoder needs more input and EOF means it is fully drained; both end
        // this round without error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("encoder error"), rc);
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        rc = av_interleaved_write_frame(m_format, m_packet);
        if (rc < 0)
            return fail(QStringLiteral("cannot write"), rc);
    }
}

bool Mp4Writer::writeAudio(const qint16 *interleaved, int frames)
{
    if (m_failed || !m_headerWritten)
        return false;
    // Each interleaved pair is split into the two queues and scaled by 1/32768, so -32768 becomes
    // -1.0.
    const size_t at = m_left.size();
    m_left.resize(at + size_t(frames));
    m_right.resize(at + size_t(frames));
    for (int i = 0; i < frames; ++i) {
        m_left[at + size_t(i)] = interleaved[2 * i] / 32768.0f;
        m_right[at + size_t(i)] = interleaved[2 * i + 1] / 32768.0f;
    }
    return encodeAudioFrames(false);
}

bool Mp4Writer::writeAudio(const float *left, const float *right, int frames)
{
    if (m_failed || !m_headerWritten)
        return false;
    m_left.insert(m_left.end(), left, left + frames);
    m_right.insert(m_right.end(), right, right + frames);
    return encodeAudioFrames(false);
}

bool Mp4Writer::padAudioTo(double seconds)
{
    // Rounded to the nearest sample: 2.5 s is 110,250 samples, and only the part beyond what is
    // already sent or queued is filled with zeros.
    const qint64 target = qint64(seconds * kSampleRate + 0.5);
    const qint64 missing = target - audioSamples();
    if (missing <= 0)
        return true;
    m_left.resize(m_left.size() + size_t(missing), 0.0f);
    m_right.resize(m_right.size() + size_t(missing), 0.0f);
    return encodeAudioFrames(false);
}

bool Mp4Writer::encodeAudioFrames(bool flush)
{
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    const bool smallLast = m_audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    size_t used = 0;
    // Whole frames go while enough samples are queued, and with flush the remainder goes too.
    // Example: 2500 queued samples with 1024-sample frames send 1024 and 1024, leaving 452 for a
    // later call or the flush.
    while (m_left.size() - used >= size_t(frameSize) || (flush && used < m_left.size())) {
        int n = int(std::min(m_left.size() - used, size_t(frameSize)));
        // A short last frame is padded with silence to full size unless the encoder accepts small
        // last frames; the padding still advances m_audioSamples.
        const int samples = n < frameSize && !smallLast ? frameSize : n;
        m_audioFrame->nb_samples = samples;
        if (av_frame_get_buffer(m_audioFrame, 0) < 0)
            return fail(QStringLiteral("out of memory"));
        auto *l = reinterpret_cast<float *>(m_audioFrame->data[0]);
        auto *r = reinterpret_cast<float *>(m_audioFrame->data[1]);
        std::copy_n(m_left.data() + used, n, l);
        std::copy_n(m_right.data() + used, n, r);
        std::fill(l + n, l + samples, 0.0f);
        std::fill(r + n, r + samples, 0.0f);
        m_audioFrame->pts = m_audioSamples;
        m_audioSamples += samples;
        used += size_t(n);
        const int rc = avcodec_send_frame(m_audio, m_audioFrame);
        // Unreferencing drops the buffer and resets the frame's fields, so format, rate and layout
        // are set again before the next av_frame_get_buffer.
        av_frame_unref(m_audioFrame);
        m_audioFrame->format = m_audio->sample_fmt;
        m_audioFrame->sample_rate = kSampleRate;
        av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout);
        if (rc < 0)
            return fail(QStringLiteral("cannot encode sound"), rc);
        if (!drain(m_audio, m_audioStream))
            return false;
    }
    m_left.erase(m_left.begin(), m_left.begin() + qsizetype(used));
    m_right.erase(m_right.begin(), m_right.begin() + qsizetype(used));
    return true;
}

bool Mp4Writer::finish()
{
    if (m_finished)
        return !m_failed;
    if (m_failed || !m_headerWritten) {
        abort();
        return false;
    }
    // Order matters: queued sound goes out as a last frame, then both encoders get their end
    // signal and are drained, and only then is the trailer written, since it needs every packet.
    bool ok = encodeAudioFrames(true);
    ok = ok && avcodec_send_frame(m_audio, nullptr) >= 0 && drain(m_audio, m_audioStream);
    ok = ok && encodeVideo(nullptr);
    int rc = 0;
    if (ok && (rc = av_write_trailer(m_format)) < 0)
        ok = fail(QStringLiteral("cannot finish the file"), rc);
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
    m_finished = true;
    if (ok) {
        // The old file is removed first because QFile::rename does not replace an existing file.
        QFile::remove(m_path);
        if (!QFile::rename(m_tempPath, m_path))
            ok = fail(QStringLiteral("cannot put the file in place"));
    }
    if (!ok)
        QFile::remove(m_tempPath);
    release();
    return ok;
}

void Mp4Writer::abort()
{
    if (m_format && m_format->pb)
        avio_closep(&m_format->pb);
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
    // Marked both finished and failed, so a later finish returns false and the destructor does not
    // abort again.
    m_finished = true;
    m_failed = true;
    release();
}

void Mp4Writer::release()
{
    if (m_format) {
        // The free functions null the pointers they are given, so release can run again after
        // finish or abort, as the destructor does.
        if (m_format->pb)
            avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_yuv);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_packet);
    if (m_sws) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
    }
}
