// A voice comment recorded on the marking screen from a private sound
// server: held for 2.5 s it becomes a whole-frame MP3 in the question's
// folder and a voice item; released within a second it leaves nothing.
#include "MarkingFixture.h"

#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "support/Mp3Frames.h"
#include "support/PulseAudioServer.h"

#include <QPushButton>

using namespace marking_test;

class TestVoiceComment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PulseAudioServer> m_pulse;

    void hold(QPushButton *talk, int ms)
    {
        QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
        QTest::qWait(ms);
        QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!PulseAudioServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        m_pulse = std::make_unique<PulseAudioServer>(m_dir.filePath(u"pa"_qs));
        QVERIFY2(m_pulse->isRunning(), qPrintable(m_pulse->errorString()));
    }

    void cleanupTestCase() { m_pulse.reset(); }

    void heldTalkButtonFilesAVoiceComment()
    {
        Fixture f;
        Dispatch::setDelayScale(1.0);
        const QList<DataBase::Row> rows{row(u"画"_qs, 1, 1, 1700000001, false)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = new StuTaskInfViewController;
        screen->setDelegate(f.hub, f.task, f.stu);
        f.nav->pushViewController(screen, false);
        QCoreApplication::processEvents();
        KeyBordVIew *bar = screen->ChatkeyBordView();
        QTest::mouseClick(bar->voiceBtn(), Qt::LeftButton);
        QPushButton *talk = bar->speakBtn();

        // Under a second: discarded, no item, no number used.
        hold(talk, 500);
        QTest::qWait(300);
        QCOMPARE(f.tableRows().size(), 1);
        QVERIFY(!QFile::exists(f.markingFolder() + u"/q1/2.cmaud"_qs));
        QCOMPARE(screen->currentAnswerItem(), 2);

        hold(talk, 2500);
        QTRY_COMPARE_WITH_TIMEOUT(f.tableRows().size(), 2, 10000);
        const DataBase::Row voice = f.tableRows().last();
        QCOMPARE(voice.value(u"answerType"_qs), u"3"_qs);
        QCOMPARE(voice.value(u"answerItem"_qs), u"q1/2.cmaud"_qs);
        QCOMPARE(voice.value(u"isPiGai"_qs), u"1"_qs);
        QFile mp3(f.markingFolder() + u"/q1/2.cmaud"_qs);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const Mp3Frames::Stream stream = Mp3Frames::parse(mp3.readAll());
        QVERIFY(stream.wholeFrames);
        QVERIFY2(qAbs(stream.seconds() - 2.5) < 0.5, qPrintable(QString::number(stream.seconds())));
        const auto lists = ModifyMode::shared().dataCountDic.value(kStu);
        QCOMPARE(lists.value(0).last().value(u"answerItem"_qs).toString(), u"q1/2.cmaud"_qs);
        QCOMPARE(screen->currentAnswerItem(), 3);
    }
};

QTEST_MAIN(TestVoiceComment)
#include "tst_voicecomment.moc"
