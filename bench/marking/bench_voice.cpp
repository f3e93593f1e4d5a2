// tc-bench-voice [--quick] [IN.wav OUT.mp3]
//
// Encodes a WAV's sound (44.1 kHz, stereo, 16 bits) with the voice
// recorder's encoder and prints the time it takes beside the `lame` command
// on the same WAV (the two in turn, several pairs); then the time from the
// end of a 120 s recording to the MP3 in place (the recorder's live encoder,
// caught up with the file as it is while recording; aim: 200 ms). Without
// files it encodes a generated 60 s tone (--quick: 3 s, one pair, and 5 s of
// recording); with them it encodes IN.wav and keeps the MP3 as OUT.mp3.
#include "../BenchSupport.h"
#include "marking/LiveMp3Encoder.h"
#include "marking/Mp3Encoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>
#include <QThread>
#include <cmath>
#include <thread>

namespace {

QByteArray tone(double seconds)
{
    const int frames = int(seconds * 44100);
    QByteArray pcm(qsizetype(frames) * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = qint16(9000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    return pcm;
}

bool writeWav(const QString &path, const QByteArray &pcm)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    auto u32 = [&](quint32 v) { f.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { f.write(reinterpret_cast<const char *>(&v), 2); };
    f.write("RIFF");
    u32(quint32(36 + pcm.size()));
    f.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    f.write("data");
    u32(quint32(pcm.size()));
    f.write(pcm);
    return true;
}

// The sound of a 44.1 kHz stereo 16-bit WAV; empty with a reason otherwise.
QByteArray readWav(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    const QByteArray all = f.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("not a WAV file");
        return {};
    }
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(all.constData() + at); };
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(all.constData() + at); };
    bool formatOk = false;
    for (qsizetype at = 12; at + 8 <= all.size();) {
        const QByteArray id = all.mid(at, 4);
        const qsizetype size = u32(at + 4);
        if (id == "fmt " && size >= 16)
            formatOk = u16(at + 8) == 1 && u16(at + 10) == 2 && u32(at + 12) == 44100 && u16(at + 22) == 16;
        if (id == "data") {
            if (!formatOk) {
                *error = QStringLiteral("the WAV must be 44.1 kHz, stereo, 16 bits");
                return {};
            }
            return all.mid(at + 8, std::min(size, all.size() - at - 8));
        }
        at += 8 + size + (size & 1);
    }
    *error = QStringLiteral("no sound in the WAV");
    return {};
}

// Milliseconds the `lame` command takes on the WAV (with the recorder's bit
// rate, mode and quality), or a negative value.
double lameMs(const QString &lame, const QString &wav, const QString &mp3)
{
    QElapsedTimer t;
    t.start();
    if (!bench::run(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("88"), QStringLiteral("-m"),
                           QStringLiteral("j"), QStringLiteral("-q"), QStringLiteral("2"), wav, mp3}))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// The live encoder on a file that already holds `pcm`, as it stands while
// recording (caught up to the last step); milliseconds from the end of the
// recording to the MP3 in place.
double stopToSaved(const QString &dir, const QByteArray &pcm)
{
    const QString pcmPath = dir + QStringLiteral("/live.wmv"), mp3Path = dir + QStringLiteral("/live.cmaud");
    QFile f(pcmPath);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(pcm);
    f.close();
    LiveMp3Encoder encoder(pcmPath, mp3Path);
    LiveMp3Encoder::Result result = LiveMp3Encoder::Result::Failed;
    QElapsedTimer t;
    double ms = -1;
    std::thread worker([&] {
        result = encoder.run();
        ms = t.nsecsElapsed() / 1e6; // where the recorder's owner would hear SaveFileDone
    });
    while (pcm.size() - encoder.bytesEncoded() > Mp3Encoder::kChunkBytes)
        QThread::msleep(5);
    QThread::msleep(150); // the encoder is waiting for more
    t.start();
    encoder.finish(true);
    worker.join();
    return result == LiveMp3Encoder::Result::Saved ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    QTemporaryDir tmp;
    QString wav, mp3;
    if (args.isEmpty()) {
        wav = tmp.filePath(QStringLiteral("tone.wav"));
        mp3 = tmp.filePath(QStringLiteral("tone.mp3"));
        writeWav(wav, tone(quick ? 3.0 : 60.0));
    } else if (args.size() == 2) {
        wav = args[0];
        mp3 = args[1];
    } else {
        QTextStream(stderr) << "usage: tc-bench-voice [--quick] [IN.wav OUT.mp3]\n";
        return 2;
    }
    QString error;
    const QByteArray pcm = readWav(wav, &error);
    if (pcm.isEmpty()) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    const double audioSeconds = pcm.size() / 176400.0;

    std::optional<QByteArray> encoded;
    const auto ours = [&] {
        QElapsedTimer t;
        t.start();
        encoded = Mp3Encoder::encodePcm(pcm);
        return encoded ? t.nsecsElapsed() / 1e6 : -1.0;
    };
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    const QString figure = QStringLiteral("encode %1 s of sound to MP3 (ms)").arg(audioSeconds, 0, 'f', 1);
    if (!lame.isEmpty()) {
        const bench::Paired p = bench::paired(bench::pairsFor(quick), ours, [&] {
            return lameMs(lame, wav, tmp.filePath(QStringLiteral("anchor.mp3")));
        });
        bench::row(figure, p);
        if (!p.ok)
            return 1;
    } else {
        const double ms = ours();
        bench::row(figure, ms);
    }
    if (!encoded) {
        QTextStream(stderr) << "LAME failed\n";
        return 1;
    }
    QFile outFile(mp3);
    if (!outFile.open(QIODevice::WriteOnly) || outFile.write(*encoded) != encoded->size()) {
        QTextStream(stderr) << "cannot write " << mp3 << '\n';
        return 1;
    }
    outFile.close();
    // The size beside the `lame` command's file of the same sound and settings.
    const QFileInfo anchorMp3(tmp.filePath(QStringLiteral("anchor.mp3")));
    bench::row(QStringLiteral("MP3 bytes"), double(encoded->size()),
               anchorMp3.exists() ? std::optional<double>(double(anchorMp3.size())) : std::nullopt, 0);

    const double recording = quick ? 5.0 : 120.0;
    const double ms = stopToSaved(tmp.path(), tone(recording));
    bench::textRow(QStringLiteral("stop to SaveFileDone, ms (%1 s recorded; aim 200)").arg(recording, 0, 'f', 0),
                   ms < 0 ? QStringLiteral("failed") : QString::number(ms, 'f', 1));
    return ms < 0 ? 1 : 0;
}
