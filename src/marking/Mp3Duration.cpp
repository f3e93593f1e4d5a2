/*
 * readHeader turns four header bytes into frame size, samples and rate, and seconds hops from one
 * frame start to the next by that size, starting after any ID3 tag. The walk ends at the first
 * bytes that are no header, at a change of sample rate, or at a frame running past the end, so
 * trailing tags or junk are never counted. The counted samples divided by the one shared rate give
 * the seconds.
 */
#include "marking/Mp3Duration.h"

#include <QFile>

namespace Mp3Duration {

namespace {

struct Header
{
    int size = 0;
    int samples = 0;
    int sampleRate = 0;
    int sideInfo = 0; // bytes of side information after the header
};

// MPEG version index: 0 = 2.5, 2 = 2, 3 = 1 (1 is reserved).
std::optional<Header> readHeader(const uchar *p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3;
    const int layer = (p[1] >> 1) & 3;
    const int bitrateIndex = (p[2] >> 4) & 15;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    const int mode = (p[3] >> 6) & 3;
    // Refusing bitrate indexes 0 and 15 and rate index 3 keeps the three table reads below in
    // range.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static const int v1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int v2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int sampleRates[] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int bitrate = (mpeg1 ? v1Rates : v2Rates)[bitrateIndex] * 1000;
    int rate = sampleRates[rateIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    Header h;
    h.sampleRate = rate;
    h.samples = mpeg1 ? 1152 : 576;
    // Example: MPEG 1 at 128 kbit/s and 44,100 Hz gives 144 × 128000 / 44100 = 417 bytes in
    // integer division, or 418 with padding.
    h.size = (mpeg1 ? 144 : 72) * bitrate / rate + padding;
    h.sideInfo = mpeg1 ? (mode == 3 ? 17 : 32) : (mode == 3 ? 9 : 17);
    if (h.size < 4)
        return std::nullopt;
    return h;
}

qsizetype skipId3(const QByteArray &data)
{
    if (data.size() < 10 || !data.startsWith("ID3"))
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    // The tag size is 28 bits spread over four bytes of seven bits each; the offset adds the
    // ten-byte tag header, plus ten more for a footer when bit 0x10 of the flags byte is set.
    const qsizetype size = (qsizetype(p[6] & 0x7F) << 21) | (qsizetype(p[7] & 0x7F) << 14) |
                           (qsizetype(p[8] & 0x7F) << 7) | qsizetype(p[9] & 0x7F);
    const qsizetype footer = (p[5] & 0x10) ? 10 : 0;
    return 10 + size + footer;
}

} // namespace

std::optional<double> seconds(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    qsizetype at = skipId3(data);
    qint64 samples = 0;
    int rate = 0;
    int frames = 0;
    while (at + 4 <= data.size()) {
        const auto h = readHeader(p + at);
        if (!h || (rate != 0 && h->sampleRate != rate))
            break;
        if (at + h->size > data.size())
            break; // a cut-off last frame holds no whole sound
        rate = h->sampleRate;
        bool info = false;
        if (frames == 0) {
            const qsizetype tag = at + 4 + h->sideInfo;
            // The info tag is looked for only in the first frame, right after its header and side
            // information, and only when all four bytes fit inside that frame.
            if (tag + 4 <= at + h->size) {
                const QByteArray id = data.mid(tag, 4);
                info = id == "Xing" || id == "Info";
            }
        }
        if (!info)
            samples += h->samples;
        ++frames;
        at += h->size;
    }
    if (frames == 0 || rate == 0)
        return std::nullopt;
    return double(samples) / rate;
}

std::optional<double> fileSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return seconds(file.readAll());
}

} // namespace Mp3Duration
