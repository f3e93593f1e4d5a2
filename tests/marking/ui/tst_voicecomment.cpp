// A voice comment recorded on the marking screen from a private sound
// server whose input hands over seconds of sound at once: held for 2.5 s it
// becomes a whole-frame MP3 of the time held in the question's folder and a
// voice item; released within a second it leaves nothing.
#include "MarkingFixture.h"

#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/RecoderShowView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "support/Mp3Frames.h"
#include "support/PulseAudioServer.h"
#include "support/ui/Pointer.h"

#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QPushButton>

using namespace marking_test;

namespace {

// Holds every animation where it stands while it lives: what fades stays
// under way for as long as the test looks at it.
class HeldAnimations : public QAnimationDriver
{
public:
    HeldAnimations() { install(); }
    ~HeldAnimations() override { uninstall(); }
    qint64 elapsed() const override { return 0; }
};

} // namespace

class TestVoiceComment : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PulseAudioServer> m_pulse;

    // Holds the talk button for `ms` (the length of the press, not a wait
    // for an event); the seconds it was held.
    double hold(QPushButton *talk, int ms)
    {
        QElapsedTimer held;
        QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
        held.start();
        QTest::qWait(ms);
        QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
        return held.elapsed() / 1000.0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!PulseAudioServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        m_pulse = std::make_unique<PulseAudioServer>(m_dir.filePath(u"pa"_qs), PulseAudioServer::Source::Generated);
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
        StuTaskInfViewController *screen = f.openScreen();
        KeyBordVIew *bar = screen->ChatkeyBordView();
        QTest::mouseClick(bar->voiceBtn(), Qt::LeftButton);
        QPushButton *talk = bar->speakBtn();

        // Under a second: discarded, no item, no number used. (Let go at
        // once: a busy machine may stretch any wait of the test past the
        // second.)
        hold(talk, 0);
        QTest::qWait(300);
        QCOMPARE(f.tableRows().size(), 1);
        QVERIFY(!QFile::exists(f.markingFolder() + u"/q1/2.cmaud"_qs));
        QCOMPARE(screen->currentAnswerItem(), 2);

        const double held = hold(talk, 2500);
        QTRY_COMPARE_WITH_TIMEOUT(f.tableRows().size(), 2, 10000);
        const DataBase::Row voice = f.tableRows().last();
        QCOMPARE(voice.value(u"answerType"_qs), u"3"_qs);
        QCOMPARE(voice.value(u"answerItem"_qs), u"q1/2.cmaud"_qs);
        QCOMPARE(voice.value(u"isPiGai"_qs), u"1"_qs);
        QFile mp3(f.markingFolder() + u"/q1/2.cmaud"_qs);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const Mp3Frames::Stream stream = Mp3Frames::parse(mp3.readAll());
        QVERIFY(stream.wholeFrames);
        // The sound of the press and nothing else.
        QVERIFY2(qAbs(stream.seconds() - held) <= 0.3,
                 qPrintable(u"%1 s of MP3 for %2 s held"_qs.arg(stream.seconds()).arg(held)));
        const auto lists = ModifyMode::shared().dataCountDic.value(kStu);
        QCOMPARE(lists.value(0).last().value(u"answerItem"_qs).toString(), u"q1/2.cmaud"_qs);
        QCOMPARE(screen->currentAnswerItem(), 3);
    }

    // After a voice comment, or a press too short for one, the overlay
    // fades away over the screen, its bar included. 下一个 or back tapped
    // while it fades is taken at once.
    void barTakesTapsWhileTheOverlayFades_data()
    {
        QTest::addColumn<int>("ms"); // how long she holds the talk button
        QTest::addColumn<bool>("next");
        QTest::newRow("a voice comment, then 下一个") << 1500 << true;
        QTest::newRow("a voice comment, then back") << 1500 << false;
        QTest::newRow("too short, then 下一个") << 0 << true;
    }
    void barTakesTapsWhileTheOverlayFades()
    {
        QFETCH(int, ms);
        QFETCH(bool, next);
        Fixture f;
        Dispatch::setDelayScale(1.0);
        const QList<DataBase::Row> rows{row(u"画"_qs, 1, 1, 1700000001, false)};
        f.addRows(rows);
        f.fileLists(rows);
        StuTaskInfViewController *screen = f.openScreen();
        KeyBordVIew *bar = screen->ChatkeyBordView();
        QTest::mouseClick(bar->voiceBtn(), Qt::LeftButton);

        HeldAnimations held;
        hold(bar->speakBtn(), ms);
        if (ms > 0)
            QTRY_COMPARE_WITH_TIMEOUT(f.tableRows().size(), 2, 10000);
        RecoderShowView *overlay = RecoderShowView::shareRecoderView();
        QVERIFY(overlay->isVisible()); // fading away
        QWidget *button = next ? screen->navigationItem()->rightBarButton() : screen->navigationItem()->leftBarButton();
        QVERIFY(overlay->rect().contains(overlay->mapFromGlobal(button->mapToGlobal(button->rect().center()))));

        screen_test::tapAt(button, button->rect().center());
        if (next) {
            QCOMPARE(f.hub->nextRequests, 1);
        } else {
            QCOMPARE(f.nav->topViewController(), f.hub);
        }
    }

    // A second recording begun while the first is still being written
    // ("转码中") takes its own number and file; and both are filed to the
    // child they were made for although the next child is selected by then.
    void recordingsInARowKeepTheirNumbersAndChild()
    {
        Fixture f;
        Dispatch::setDelayScale(1.0);
        const QList<DataBase::Row> rows{row(u"画"_qs, 1, 1, 1700000001, false)};
        f.addRows(rows);
        f.fileLists(rows);
        StuTaskInfViewController *screen = f.openScreen();
        KeyBordVIew *bar = screen->ChatkeyBordView();
        QTest::mouseClick(bar->voiceBtn(), Qt::LeftButton);
        QPushButton *talk = bar->speakBtn();

        const double first = hold(talk, 1500);
        QVERIFY(f.tableRows().size() == 1); // the first is still being written
        const double second = hold(talk, 1500);
        // "下一个": the hub selects the next child, whose lists are filed too.
        ModifyMode &state = ModifyMode::shared();
        const QVariantMap other{{u"answerItem"_qs, u"她的画"_qs}, {u"answerNum"_qs, u"1"_qs}};
        state.dataCountDic.insert(u"302"_qs, {{other}});
        state.selectedStuId = u"302"_qs;

        QTRY_COMPARE_WITH_TIMEOUT(f.tableRows().size(), 3, 15000);
        QStringList items;
        for (const DataBase::Row &r : f.tableRows())
            items << r.value(u"answerItem"_qs);
        QCOMPARE(items, (QStringList{u"画"_qs, u"q1/2.cmaud"_qs, u"q1/3.cmaud"_qs}));
        // Each the sound of its own press (a busy machine may hold one longer).
        for (const auto &[name, held] : {std::pair(u"2.cmaud"_qs, first), std::pair(u"3.cmaud"_qs, second)}) {
            QFile mp3(f.markingFolder() + u"/q1/"_qs + name);
            QVERIFY2(mp3.open(QIODevice::ReadOnly), qPrintable(name));
            const Mp3Frames::Stream stream = Mp3Frames::parse(mp3.readAll());
            QVERIFY(stream.wholeFrames);
            QVERIFY2(qAbs(stream.seconds() - held) <= 0.3,
                     qPrintable(u"%1: %2 s of MP3 for %3 s held"_qs.arg(name).arg(stream.seconds()).arg(held)));
        }
        QCOMPARE(state.dataCountDic.value(kStu).value(0).size(), 3);
        QCOMPARE(state.dataCountDic.value(u"302"_qs), (QList<QList<QVariantMap>>{{other}}));
        QCOMPARE(screen->currentAnswerItem(), 4);
    }
};

QTEST_MAIN(TestVoiceComment)
#include "tst_voicecomment.moc"
