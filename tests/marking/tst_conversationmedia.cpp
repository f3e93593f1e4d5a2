#include "marking/ConversationMedia.h"
#include "marking/Mp3Encoder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// `seconds` of silence as a WAV file (8 kHz, mono, 16 bit).
QByteArray wav(double seconds)
{
    const quint32 data = quint32(seconds * 8000) * 2;
    QByteArray out;
    auto u32 = [&out](quint32 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&v), 4);
    };
    auto u16 = [&out](quint16 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char *>(&v), 2);
    };
    out.append("RIFF");
    u32(36 + data);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out.append("data");
    u32(data);
    out.append(QByteArray(data, '\0'));
    return out;
}

} // namespace

// The voice length the conversation cells show: an MP3 is measured at once
// from its frames; any other file on a worker, without an event loop inside
// the caller (a cell's layout), and the conversation is told when it is known.
class TestConversationMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &data)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        return file.fileName();
    }

private Q_SLOTS:
    void init() { ConversationMedia::shared().clear(); }

    void mp3LengthAtOnce()
    {
        const std::optional<QByteArray> mp3 = Mp3Encoder::encodePcm(QByteArray(176400 * 2, '\0'));
        QVERIFY(mp3);
        const QString path = write(u"2.cmaud"_s, *mp3);
        QVERIFY(std::abs(ConversationMedia::shared().voiceSeconds(path) - 2.0) < 0.1);
    }

    void otherFormatIsReadOffTheCaller()
    {
        const QString path = write(u"3.cmaud"_s, wav(3.0));
        bool ranInside = false;
        QTimer::singleShot(0, this, [&ranInside] { ranInside = true; });
        QSignalSpy known(&ConversationMedia::shared(), &ConversationMedia::voiceSecondsKnown);
        // Not known yet, and no event was handled inside the call.
        QCOMPARE(ConversationMedia::shared().voiceSeconds(path), 0.0);
        QVERIFY(!ranInside);
        QVERIFY(known.wait(tc_test::kWaitMs));
        QCOMPARE(known.size(), 1);
        QCOMPARE(known.first().first().toString(), path);
        QVERIFY2(std::abs(ConversationMedia::shared().voiceSeconds(path) - 3.0) < 0.05,
                 qPrintable(QString::number(ConversationMedia::shared().voiceSeconds(path))));
        // Asked again while known: no second reading.
        QCOMPARE(known.size(), 1);
    }

    void unreadableFileIsZero()
    {
        const QString path = write(u"bad.cmaud"_s, QByteArray("not sound at all"));
        QSignalSpy known(&ConversationMedia::shared(), &ConversationMedia::voiceSecondsKnown);
        QCOMPARE(ConversationMedia::shared().voiceSeconds(path), 0.0);
        QVERIFY(known.wait(tc_test::kWaitMs));
        QCOMPARE(ConversationMedia::shared().voiceSeconds(path), 0.0);
        QCOMPARE(ConversationMedia::shared().voiceSeconds(m_dir.filePath(u"missing.cmaud"_s)), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestConversationMedia)
#include "tst_conversationmedia.moc"
