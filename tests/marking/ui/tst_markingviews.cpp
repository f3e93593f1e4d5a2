// The marking screen's parts on their own: the conversation cell (time rows,
// voice length and side, the video's playable copy, taps and long presses, a
// text drawn whole inside its bubble),
// the comment bar (disabled, the talk button's calls, switching), the
// download picker and batch marking.
#include "DrawnText.h"
#include "MarkingFixture.h"

#include "marking/MarkingFiles.h"
#include "marking/ui/ActivityIndicatorView.h"
#include "marking/ui/BatchJobsView.h"
#include "marking/ui/ChartCell.h"
#include "marking/ui/ChartTableViewCell.h"
#include "marking/ui/ComitTask.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/KeyBordVIew.h"
#include "core/RequestOperation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "support/TestServer.h"
#include "support/VideoFixture.h"
#include "support/ui/Pointer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

using namespace marking_test;

namespace {

// MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz: 1152 samples each.
QByteArray mp3Frames(int count)
{
    // Each frame is 144 × 128000 / 44100 bytes, which rounds down to 417 with no padding byte.
    // Only the three header bytes are set and the body stays zero, so a reader can step through
    // the stream 417 bytes at a time.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    // The duration follows from the count: 475 frames × 1152 samples / 44100 Hz is about 12.41 s.
    return frame.repeated(count);
}

// Records each cell callback as a string so that one list comparison checks both which calls fired
// and in what order. A tap carries the tag the cell was given in SetMVWith, so row 3 logs "tap3".
class CellLog : public ChartTabelCellDelegate
{
public:
    void ItemContentCheck(ChartTableViewCell *, int tag) override { calls << QStringLiteral("tap%1").arg(tag); }
    void LongPress(ChartTableViewCell *) override { calls << QStringLiteral("long"); }
    QStringList calls;
};

// Logs every comment-bar callback under its own name, including the four record calls and
// touchOut, so the talk button's whole press-move-release sequence can be compared at once.
class BarLog : public KeyBordVIewDelegate
{
public:
    void textFiledReturn(KeyBordVIew *, QLineEdit *) override { calls << QStringLiteral("return"); }
    void textFiledBegin(KeyBordVIew *, QLineEdit *) override { calls << QStringLiteral("begin"); }
    void beginRecord() override { calls << QStringLiteral("beginRecord"); }
    void finishRecord() override { calls << QStringLiteral("finishRecord"); }
    void cancleRecord() override { calls << QStringLiteral("cancleRecord"); }
    void ReRecord() override { calls << QStringLiteral("ReRecord"); }
    void touchOut() override { calls << QStringLiteral("touchOut"); }
    void addBtnClick() override { calls << QStringLiteral("addBtnClick"); }
    QStringList calls;
};

// Serves as the delegate for both the download picker and the batch view. It counts hand-backs and
// finishes and keeps each status text in the order it arrives.
class HubLog : public DownDelegate, public comitTaskDelegate
{
public:
    void DownLoadTaskWith(const StuAsmModeList &children) override
    {
        // Counted once per call, so a cancelled picker (no call) can be told apart from one that
        // handed back an empty list.
        ++handBacks;
        for (const auto &child : children)
            handedBack << child->stuName.text();
    }
    void showComitStatus(const QString &text) override { texts << text; }
    void comitFinish() override { ++finished; }
    int handBacks = 0;
    QStringList handedBack;
    QStringList texts;
    int finished = 0;
};

// Builds a child record with only its id, name and status set; every other field keeps its
// default.
QSharedPointer<StuAsmMode> child(const QString &id, const QString &name, const QString &status)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->stuId = id;
    stu->stuName = name;
    stu->statusId = status;
    return stu;
}

// In these tests side 1 is the teacher and 0 the child, and kind is the content type: 1 for text,
// 3 for voice and 4 for video. The index becomes resourceIndex, which is how a voice file is
// looked up, so 7 finds q1/7.cmaud.
ChartMessage entry(int side, int kind, const QString &content, int index = 0)
{
    ChartMessage m;
    m.messageType = side;
    m.contentType = kind;
    m.content = content;
    m.name = side ? QStringLiteral("王老师") : QStringLiteral("小明");
    m.icon = QString(u""_qs);
    m.assignmentId = kAsm;
    m.ClassId = kClass;
    m.StuId = kStu;
    m.questionId = QStringLiteral("q1");
    m.resourceIndex = index;
    return m;
}

// Edges included; a run of no width (a space) is inside when its position is.
bool inside(const QRectF &area, const QRectF &r)
{
    // Compares the edges directly, so a zero-width rect whose x equals area.right() still counts
    // as inside.
    return r.left() >= area.left() && r.right() <= area.right() && r.top() >= area.top() && r.bottom() <= area.bottom();
}

// Drops every whitespace character, so drawn text and source text can be compared however the
// lines were broken.
QString withoutSpaces(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

} // namespace

// Every slot creates a Fixture before any view; its folders, window and hub are where the views
// look for files and where they are parented.
class TestMarkingViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeRowsShowTheYearOnlyWhenItDiffers()
    {
        Fixture f;
        // The cell formats times at UTC+8, so the current year is also taken at that offset. Taken
        // in UTC, a run in the first eight hours of a new year would pick the wrong year.
        const QDateTime now = QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600);
        const QDate thisYear(now.date().year(), 3, 5);
        // A date in the current year drops the year, so 5 March 14:07 at +8 reads "03-05 14:07".
        // 31 December 2014 23:59 keeps a two-digit year and reads "14-12-31 23:59".
        const qint64 march = QDateTime(thisYear, QTime(14, 7), QTimeZone(8 * 3600)).toSecsSinceEpoch();
        QCOMPARE(ChartTableViewCell::timeText(QString::number(march)), u"03-05 14:07"_qs);
        const qint64 old = QDateTime(QDate(2014, 12, 31), QTime(23, 59), QTimeZone(8 * 3600)).toSecsSinceEpoch();
        QCOMPARE(ChartTableViewCell::timeText(QString::number(old)), u"14-12-31 23:59"_qs);

        ChartMessage time;
        time.showTime = true;
        time.CommitTime = QString::number(old);
        // A row that only shows a time is 30 high. Its label fills the 360 width below a 5-pixel
        // gap, and the bubble is hidden.
        QCOMPARE(ChartTableViewCell::GetHeight(time), 30.0f);
        ChartTableViewCell cell(1, u"cell0"_qs, nullptr);
        cell.SetMVWith(time, 0);
        QVERIFY(!cell.ItemTime()->isHidden() && cell.ContentBtn()->isHidden());
        QCOMPARE(cell.ItemTime()->geometry(), QRect(0, 5, 360, 30));
    }

    // A hand-in or send-back time whose milliseconds no 64 bits hold reads as
    // 1 January 1970, as unreadable text does; the row shows it in both cells.
    void timeRowsAtTheExtremes_data()
    {
        // Worked numbers: 9223372036854776 s is 9223372036854776000 ms, which is 193 past the
        // largest signed 64-bit value, 9223372036854775807. The negative row falls 192 below the
        // smallest value, and the third row does not fit in 64 bits even before it is scaled to
        // milliseconds.
        QTest::addColumn<QString>("seconds");
        QTest::newRow("past 64 bits") << u"9223372036854776"_qs;
        QTest::newRow("below 64 bits") << u"-9223372036854776"_qs;
        QTest::newRow("past 64 bits as seconds") << u"99999999999999999999"_qs;
        QTest::newRow("no time") << QString();
    }

    void timeRowsAtTheExtremes()
    {
        QFETCH(QString, seconds);
        Fixture f;
        ChartMessage time;
        time.showTime = true;
        time.CommitTime = seconds;
        ChartTableViewCell cell(1, u"cell0"_qs, nullptr);
        cell.SetMVWith(time, 0);
        // 08:00 is the epoch shown at UTC+8 and is the fallback for every row. The cell's label
        // and ChartCell's own formatter must agree on it.
        QCOMPARE(cell.ItemTime()->text(), u"70-01-01 08:00"_qs);
        QCOMPARE(ChartCell::timeText(seconds), u"70-01-01 08:00"_qs);
    }

    void voiceLengthAndSide()
    {
        Fixture f;
        // 12.4 s of frames as the teacher's comment 7, found by its number.
        QVERIFY(MarkingFiles::writeAtomically(f.markingFolder() + u"/q1/7.cmaud"_qs, mp3Frames(475)));
        // 475 frames come to about 12.41 s, and the label shows whole seconds with a leading space
        // and a prime, so it reads " 12'".
        CellLog log;
        ChartTableViewCell teacher(1, u"cell1"_qs, &log);
        // The content name plays no part in the lookup; resource index 7 picks q1/7.cmaud in the
        // marking folder.
        teacher.SetMVWith(entry(1, 3, u"elsewhere.cmaud"_qs, 7), 1);
        QCOMPARE(teacher.AudioTime()->text(), u" 12'"_qs);
        // On the teacher's side the length label sits to the left of the bubble; on the child's
        // side, below, it sits to the right.
        QVERIFY(teacher.AudioTime()->geometry().right() < teacher.ContentBtn()->geometry().left());
        QCOMPARE(teacher.contentPictureName(), u"voice_me_press.png"_qs);
        // A voice row is 110 high: 30 + 50 + 10 + 20. The middle term is the content's height, and
        // the video row below puts its picture height there instead.
        QCOMPARE(ChartTableViewCell::GetHeight(entry(1, 3, u"x"_qs, 7)), 30.0f + 50 + 10 + 20);

        // A child's voice item that cannot be read: 0 s, label on the right.
        ChartTableViewCell childCell(1, u"cell2"_qs, &log);
        // Content that names no readable file gives a length of 0 rather than a failure.
        childCell.SetMVWith(entry(0, 3, u"../../etc/passwd"_qs), 2);
        QCOMPARE(childCell.AudioTime()->text(), u" 0'"_qs);
        QVERIFY(childCell.AudioTime()->geometry().left() > childCell.ContentBtn()->geometry().right());

        // Playing cycles the picture on a timer: voice_1_1 appears at once and voice_1_2 on a
        // later tick, which QTRY waits for. Stopping restores the resting picture.
        teacher.startAudioPlayAnimation(1);
        QCOMPARE(teacher.contentPictureName(), u"voice_1_1.png"_qs);
        QTRY_COMPARE(teacher.contentPictureName(), u"voice_1_2.png"_qs);
        teacher.stopAudioPlayAnimation();
        QCOMPARE(teacher.contentPictureName(), u"voice_me_press.png"_qs);
    }

    void videoGetsItsPlayableCopyBesideIt()
    {
        Fixture f;
        // The video lives in the child's folder, and the content "q1/4.video" is resolved against
        // that folder.
        const QString video = f.childFolder() + u"/q1/4.video"_qs;
        QDir().mkpath(QFileInfo(video).absolutePath());
        Fixtures::VideoShape shape;
        shape.width = 80;
        shape.height = 60;
        QVERIFY(Fixtures::writeVideo(video, shape));
        ChartTableViewCell cell(1, u"cell1"_qs, nullptr);
        const ChartMessage m = entry(0, 4, u"q1/4.video"_qs);
        // An 80 × 60 video makes a 120-high row: 30 + 60 + 10 + 20.
        QCOMPARE(ChartTableViewCell::GetHeight(m), float(30 + 60 + 10 + 20));
        cell.SetMVWith(m, 1);
        QVERIFY(!cell.ContenPic()->pixmap().isNull());
        QCOMPARE(cell.ContenPic()->size(), QSize(80, 60));
        // The playable copy appears later, beside the source, under an .mp4 name and with the same
        // byte length, so QTRY polls for it.
        QTRY_VERIFY(QFileInfo::exists(f.childFolder() + u"/q1/4.mp4"_qs));
        QCOMPARE(QFileInfo(f.childFolder() + u"/q1/4.mp4"_qs).size(), QFileInfo(video).size());

        // A missing video spins the indicator.
        ChartTableViewCell missing(1, u"cell2"_qs, nullptr);
        // With no file to show, the cell runs its activity indicator instead of showing a picture.
        missing.SetMVWith(entry(0, 4, u"q1/none.video"_qs), 2);
        QVERIFY(missing.IndicatorView()->isAnimating());
    }

    void bubbleTapsAndLongPresses()
    {
        Fixture f;
        CellLog log;
        // The cell is parented to the window and shown so that real mouse events reach the bubble.
        auto *cell = new ChartTableViewCell(1, u"cell3"_qs, &log, f.window.get());
        cell->SetMVWith(entry(1, 1, u"很好"_qs), 3);
        cell->setGeometry(0, 100, 360, 80);
        cell->show();
        QTest::mouseClick(cell->ContentBtn(), Qt::LeftButton);
        // The tag is the row index passed to SetMVWith, here 3.
        QCOMPARE(log.calls, (QStringList{u"tap3"_qs}));
        // Held for a second (shortened): one long press, and no tap on release.
        QTest::mousePress(cell->ContentBtn(), Qt::LeftButton);
        // QTRY waits for the long-press timer, and the extra 50 ms hold checks that nothing more
        // arrives before the release.
        QTRY_COMPARE(log.calls.size(), 2);
        QTest::qWait(50);
        QTest::mouseRelease(cell->ContentBtn(), Qt::LeftButton);
        // A release that follows a long press must not also count as a tap.
        QCOMPARE(log.calls, (QStringList{u"tap3"_qs, u"long"_qs}));
    }

    // Every text row, the teacher's comment or the child's text answer, shows
    // all of its text inside its bubble, and the bubble inside its row, with
    // the bubble and the row as measured from the text's one-line width:
    // one long word, an address, Chinese without spaces and emoji are broken
    // inside a word where they would not fit otherwise, ordinary words
    // between words; a text whose lines each end a character short of the
    // width, past what the measure leaves spare, is drawn smaller rather
    // than cut.
    void aTextIsDrawnWholeInsideItsBubble_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fullSize");   // drawn in the text view's own size
        QTest::addColumn<bool>("wholeWords"); // broken between words only

        // 500 letters with no break point force the line breaks to fall inside the word.
        const QString word = QString(500, QLatin1Char('b'));
        const QString address = u"请看 https://example.com/kindergarten/resources/seasons/worksheet-2026.pdf"_qs;
        const QString words = u"We painted the spring garden with many colours and everybody liked your tulips"_qs;
        const QString chinese =
            u"小朋友们画了春天的花园用了很多颜色老师非常喜欢这些郁金香希望大家继续努力画得更好下次再画夏天"_qs;
        const QString emoji = u"🌷🌸🌼🌻👍🏽😀"_qs.repeated(5);
        // 24 copies make a long answer of ordinary words. Its row is not marked wholeWords, so
        // breaks inside words are allowed there.
        const QString answer = (words + QLatin1Char(' ')).repeated(24);
        const QString mix = u"好棒👍 wonderful画画！\nhttps://a.cn/spring?x=1 😀 mixed中文Text很好很好很好很好"_qs;
        const struct
        {
            const char *name;
            bool pad;
            QSize size;
        } screens[] = {{"phone", false, QSize(360, 640)},
                       {"small phone", false, QSize(320, 568)},
                       {"pad", true, QSize(768, 1024)}};
        // Each screen gets the same seven rows, on the child's side (0) or the teacher's (1), and
        // all of them must be drawn at full size.
        for (const auto &screen : screens) {
            const auto row = [&](const char *what) { return QByteArray(screen.name) + ", " + what; };
            QTest::newRow(row("one long word").constData()) << screen.pad << screen.size << 1 << word << true << false;
            QTest::newRow(row("an address").constData()) << screen.pad << screen.size << 1 << address << true << false;
            QTest::newRow(row("short words").constData()) << screen.pad << screen.size << 1 << words << true << true;
            QTest::newRow(row("a child's Chinese").constData())
                << screen.pad << screen.size << 0 << chinese << true << false;
            QTest::newRow(row("emoji").constData()) << screen.pad << screen.size << 1 << emoji << true << false;
            QTest::newRow(row("a child's long answer").constData())
                << screen.pad << screen.size << 0 << answer << true << false;
            QTest::newRow(row("a child's mix").constData()) << screen.pad << screen.size << 0 << mix << true << false;
        }
        // This is the one row not held to full size: 49 wide letters may be drawn in a smaller
        // font, so pixel sizes are not compared for it.
        QTest::newRow("pad, 49 wide letters")
            << true << QSize(768, 1024) << 1 << u"m"_qs.repeated(49) << false << false;
    }

    void aTextIsDrawnWholeInsideItsBubble()
    {
        QFETCH(bool, pad);
        QFETCH(QSize, screen);
        QFETCH(int, side);
        QFETCH(QString, text);
        QFETCH(bool, fullSize);
        QFETCH(bool, wholeWords);
        Fixture f;
        AppSettings &settings = AppSettings::instance();
        settings.idiom = pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone;
        settings.size = screen;
        // The settings are global, so the guard puts back the phone defaults even when a QVERIFY
        // returns early.
        const auto restore = qScopeGuard([&settings] {
            settings.idiom = AppSettings::Idiom::Phone;
            settings.size = QSize(360, 640);
        });

        const ChartMessage m = entry(side, 1, text);
        // A pad builds its cell through its own factory and fills it through its own setter.
        std::unique_ptr<ChartTableViewCell> cell(pad ? ChartTableViewCell::initForPadWithStyle(1, u"cell1"_qs, nullptr)
                                                     : new ChartTableViewCell(1, u"cell1"_qs, nullptr));
        if (pad)
            cell->SetMVForPadWith(m, 1);
        else
            cell->SetMVWith(m, 1);
        const qreal rowHeight = ChartTableViewCell::GetHeight(m);
        // The cell is sized from GetHeight, rounded up, so the row's own measure is the space the
        // bubble must fit in.
        cell->resize(screen.width(), qCeil(rowHeight));

        QPushButton *bubble = cell->ContentBtn();
        QVERIFY(inside(QRectF(0, 0, screen.width(), rowHeight), QRectF(bubble->geometry())));
        auto *view = bubble->findChild<QWidget *>(u"ContenBtnText"_qs);
        QVERIFY(view && view->isVisibleTo(bubble));
        // Only the part of the text view that lies inside the bubble can be seen, so every run is
        // checked against this intersection.
        const QRectF shown = QRectF(view->geometry()) & QRectF(bubble->rect());

        const QList<DrawnRun> runs = drawnText(bubble);
        QVERIFY(!runs.isEmpty());
        QString drawn;
        // Runs that share a baseline are joined into one line, so a word drawn as several runs is
        // put back together before it is checked.
        QMap<qreal, QString> lines; // by their baseline
        for (const DrawnRun &run : runs) {
            if (withoutSpaces(run.text).isEmpty())
                continue; // spaces show nothing, wherever they stand
            QVERIFY2(inside(shown, run.rect),
                     qPrintable(u"\"%1\" at (%2, %3, %4 × %5) in %6 × %7"_qs.arg(
                         run.text, QString::number(run.rect.x()), QString::number(run.rect.y()),
                         QString::number(run.rect.width()), QString::number(run.rect.height()),
                         QString::number(shown.width()), QString::number(shown.height()))));
            // No line break splits a character of two code units.
            QVERIFY(!run.text.front().isLowSurrogate() && !run.text.back().isHighSurrogate());
            // Full-size rows must draw every run in the view's own pixel size, which rules out
            // shrinking the text to make it fit.
            if (fullSize)
                QCOMPARE(QFontInfo(run.font).pixelSize(), QFontInfo(view->font()).pixelSize());
            drawn += run.text;
            lines[run.baseline] += run.text;
        }
        // Ignoring whitespace, the runs in drawing order must spell exactly the text: nothing
        // dropped, doubled or reordered.
        QCOMPARE(withoutSpaces(drawn), withoutSpaces(text));
        if (wholeWords) {
            // Every word on a drawn line must be a whole word of the source, because a piece of a
            // split word would not be found among them.
            const QStringList known = text.split(QLatin1Char(' '));
            for (const QString &line : std::as_const(lines))
                for (const QString &w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    QVERIFY2(known.contains(w), qPrintable(u"\"%1\" in \"%2\""_qs.arg(w, line)));
        }
    }

    // The row is the conversation's grey to its bottom edge, with no
    // separator line; the text's bubble is white on it, and the text stands
    // in its middle, the room the measure leaves shared on both sides.
    void aTextBubbleOnItsRow()
    {
        Fixture f;
        ChartTableViewCell cell(1, u"cell1"_qs, nullptr);
        const ChartMessage m = entry(1, 1, u"很好"_qs);
        cell.SetMVWith(m, 1);
        cell.resize(360, qCeil(ChartTableViewCell::GetHeight(m)));
        // The test grabs the rendered row and reads its pixels.
        const QImage row = cell.grab().toImage();
        const QRect bubble = cell.ContentBtn()->geometry();
        // The corner and the bottom row are both grey 238, which shows that no separator line is
        // drawn at the bottom edge.
        QCOMPARE(row.pixelColor(5, 5), QColor(238, 238, 238));
        QCOMPARE(row.pixelColor(180, row.height() - 1), QColor(238, 238, 238));
        // One pixel above the bubble's bottom edge lies inside the bubble and must be white.
        QCOMPARE(row.pixelColor(bubble.center().x(), bubble.bottom() - 1), QColor(Qt::white));

        const QList<DrawnRun> runs = drawnText(cell.ContentBtn());
        QCOMPARE(runs.size(), 1);
        const QRectF text = runs.first().rect;
        // The run needs at least 4 pixels of margin. The left and right margins must match within
        // a pixel, and so must the top and bottom ones.
        QVERIFY(text.left() >= 4);
        QVERIFY(qAbs(text.left() - (bubble.width() - text.right())) <= 1);
        QVERIFY(text.top() >= 4);
        QVERIFY(qAbs(text.top() - (bubble.height() - text.bottom())) <= 1);
    }

    void disabledBarOnlyShowsItsMessage()
    {
        Fixture f;
        BarLog log;
        // The false argument builds the bar in its disabled state; the next test passes true.
        auto *bar = new KeyBordVIew(QRect(0, 560, 360, 44), false, f.hub);
        bar->setDelegate(&log);
        bar->show();
        HudLog hud;
        for (QWidget *part : QList<QWidget *>{bar->textField(), bar->voiceBtn(), bar->addBtn()}) {
            // The HUD is dismissed and its log cleared on each pass, so each part's message is
            // checked on its own.
            ProgressHUD::dismiss();
            hud.entries.clear();
            // The parts take no touches: a tap on one lands on the bar.
            const QPoint p = part->geometry().center();
            // A null childAt means the part lets the press through to the bar, and the bar shows
            // the error.
            QWidget *target = bar->childAt(p);
            QCOMPARE(target, nullptr);
            QTest::mouseClick(bar, Qt::LeftButton, {}, p);
            QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"当前状态无法批改"_qs));
        }
        // No delegate call fires and the field never takes focus.
        QVERIFY(log.calls.isEmpty());
        QVERIFY(!bar->textField()->hasFocus());
    }

    void talkButtonTurnsTouchesIntoCalls()
    {
        Fixture f;
        BarLog log;
        auto *bar = new KeyBordVIew(QRect(0, 560, 360, 44), true, f.hub);
        bar->setDelegate(&log);
        bar->show();
        // Text typed before the switch must survive the switch to voice and back.
        bar->textField()->setText(u"留着"_qs);
        QTest::mouseClick(bar->voiceBtn(), Qt::LeftButton);
        // The voice button hides the field and shows the talk button, and its picture becomes the
        // keyboard so the user can switch back.
        QVERIFY(bar->textField()->isHidden() && !bar->speakBtn()->isHidden());
        QCOMPARE(bar->voiceImage(), u"chat_bottom_keyboard_nor.png"_qs);

        QPushButton *talk = bar->speakBtn();
        const QPoint inside = talk->rect().center();
        const QPoint outside(inside.x(), -40);
        // Traced: press inside gives beginRecord, a move outside gives cancleRecord, a move back
        // inside gives ReRecord, and a release inside gives finishRecord. A second press gives
        // beginRecord, and a release outside gives touchOut.
        QTest::mousePress(talk, Qt::LeftButton, {}, inside);
        QCOMPARE(talk->text(), u"松开 结束"_qs);
        QTest::mouseMove(talk, outside);
        QTest::mouseMove(talk, inside);
        QTest::mouseRelease(talk, Qt::LeftButton, {}, inside);
        QTest::mousePress(talk, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(talk, Qt::LeftButton, {}, outside);
        QCOMPARE(log.calls, (QStringList{u"beginRecord"_qs, u"cancleRecord"_qs, u"ReRecord"_qs, u"finishRecord"_qs,
                                         u"beginRecord"_qs, u"touchOut"_qs}));
        // After the release the label goes back to its resting text.
        QCOMPARE(talk->text(), u"按住说话"_qs);

        QTest::mouseClick(bar->voiceBtn(), Qt::LeftButton);
        QCOMPARE(bar->textField()->text(), u"留着"_qs);
        QCOMPARE(bar->voiceHighlightedImage(), u"voice_other_normal.png"_qs);
        log.calls.clear();
        bar->textField()->clear();
        // Tapping the field, pressing Return and tapping the add button give begin, return and
        // addBtnClick, in that order.
        QTest::mouseClick(bar->textField(), Qt::LeftButton);
        QTest::keyClick(bar->textField(), Qt::Key_Return);
        QTest::mouseClick(bar->addBtn(), Qt::LeftButton);
        QCOMPARE(log.calls, (QStringList{u"begin"_qs, u"return"_qs, u"addBtnClick"_qs}));
    }

    void downloadPickerHandsBackTheTickedChildren()
    {
        Fixture f;
        HubLog hub;
        const StuAsmModeList children{child(u"1"_qs, u"甲"_qs, u"4"_qs), child(u"2"_qs, u"乙"_qs, u"4"_qs),
                                      child(u"3"_qs, u"丙"_qs, u"4"_qs)};
        // The picker reports back through the HubLog and is parented to the hub.
        auto *picker = new DownTaskView(f.hub->rect(), &hub, f.task, children, f.hub);
        picker->show();
        QCOMPARE(picker->StuTableView()->rowCount(), 3);
        // Every child starts ticked.
        for (const auto &c : children)
            QVERIFY(c->Selected);
        // With all three ticked this button clears them all. With one ticked, below, it ticks all
        // three rather than the other two.
        QTest::mouseClick(picker->button(DownTaskView::InvertTag), Qt::LeftButton); // clears all
        QVERIFY(picker->SelectedData().isEmpty());
        picker->didSelectRow(1);
        QCOMPARE(picker->SelectedData(), (StuAsmModeList{children.at(1)}));
        QTest::mouseClick(picker->button(DownTaskView::InvertTag), Qt::LeftButton); // selects all
        // Names come back in list order. The picker then removes itself, which happens only after
        // the click, so QTRY waits for it.
        QTest::mouseClick(picker->button(DownTaskView::DownloadTag), Qt::LeftButton);
        QCOMPARE(hub.handedBack, (QStringList{u"甲"_qs, u"乙"_qs, u"丙"_qs}));
        QTRY_VERIFY(f.hub->findChildren<DownTaskView *>().isEmpty());

        // Unticked, then cancelled: nothing handed back, the tick stays off.
        auto *again = new DownTaskView(f.hub->rect(), &hub, f.task, children, f.hub);
        again->show();
        again->didSelectRow(0);
        // A tap on the dimmed area at (5, 5) cancels: the count of hand-backs stays at 1.
        QTest::mouseClick(again->dimmingControl(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(hub.handBacks, 1);
        QVERIFY(!children.at(0)->Selected);
    }

    void batchMarkingRefusesThenUploadsInOrder()
    {
        Fixture f;
        TestServer server;
        // The client talks to the test server, which answers every submitAnswerZip request with
        // errorCode "0".
        AppSettings::instance().server = server.baseUrl();
        Helper::shared().tokenId = u"tok"_qs;
        server.route(u"TeacherAssignment.action?submitAnswerZip"_qs,
                     TestServer::Action::json(QJsonObject{{u"errorCode"_qs, u"0"_qs}}));
        ModifyMode &state = ModifyMode::shared();
        DataBase &db = DataBase::sharedDataBase();
        StuAsmModeList offered;
        // Each of the three children gets a database row, an answer table, answer data and a zip
        // folder.
        for (const char *id : {"11", "12", "13"}) {
            auto c = child(QString::fromLatin1(id), QStringLiteral("童%1").arg(QLatin1String(id)), u"5"_qs);
            c->AnsItemTableName = QStringLiteral("AnswerItemList_88_") + QLatin1String(id);
            db.insertWithObject(*c, u"ExitAnsList_88"_qs);
            db.createTableWithObject(AnswerItemMode(), c->AnsItemTableName);
            // Each child's own answer, which goes back with the remark.
            state.dataCountDic.insert(c->stuId, {{QVariantMap{{u"answerItem"_qs, u"画"_qs},
                                                              {u"answerNum"_qs, u"1"_qs},
                                                              {u"answerType"_qs, u"1"_qs},
                                                              {u"isPiGai"_qs, u"0"_qs}}}});
            QDir().mkpath(StringHelper::getSaveZipFile(kAsm, c->stuId, kClass));
            offered.append(c);
        }
        // Child 14 has none of these, and the batch view leaves it out of its data source.
        const auto noLists = child(u"14"_qs, u"童14"_qs, u"5"_qs);
        state.TaskWaitBatchArr = offered + StuAsmModeList{noLists};

        HubLog hub;
        auto *batch = new BatchJobsView(f.hub->rect(), kAsm, &hub, f.hub);
        batch->show();
        QCOMPARE(batch->dataSource(), offered);
        // At the start no flower is lit and the score is 0.
        QVERIFY(!batch->isLit(0) && batch->score() == 0);
        HudLog hud;

        // After these three taps the upload is refused with the message asking for a child to be
        // selected.
        batch->didSelectItem(0);
        batch->didSelectItem(1);
        batch->didSelectItem(2);
        QTest::mouseClick(batch->button(BatchJobsView::UploadTag), Qt::LeftButton);
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"请选择操作学生!"_qs));
        // Ticking 13 and then 11 leaves two children selected, and the uploads go in this ticking
        // order, not list order.
        batch->didSelectItem(2);
        batch->didSelectItem(0);
        QTest::mouseClick(batch->button(BatchJobsView::UploadTag), Qt::LeftButton);
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"请评分!"_qs));
        // Flower n lights flowers 0 to n and sets the score to n + 1: flower(2) lights three, then
        // flower(1) leaves a score of 2.
        QTest::mouseClick(batch->flower(2), Qt::LeftButton);
        QVERIFY(batch->isLit(2) && !batch->isLit(3));
        QTest::mouseClick(batch->flower(1), Qt::LeftButton);
        QCOMPARE(batch->score(), 2);

        // A remark typed but never ended is not taken.
        QTest::mouseClick(batch->remarkTextView()->viewport(), Qt::LeftButton);
        batch->remarkTextView()->insertPlainText(u"都很认真"_qs);
        // The typed remark has not been ended with the done button yet, so the view still counts
        // it as empty.
        QTest::mouseClick(batch->button(BatchJobsView::UploadTag), Qt::LeftButton);
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"请输入评语!"_qs));
        QVERIFY(!batch->isHidden());
        auto *strip = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(batch->remarkTextView()));
        QVERIFY(strip);
        // The done button on the keyboard's toolbar is what commits the remark.
        strip->doneButton()->click();
        QCOMPARE(batch->RemarkText(), u"都很认真"_qs);

        QTest::mouseClick(batch->button(BatchJobsView::UploadTag), Qt::LeftButton);
        // The first status text is shown before any request is sent.
        QCOMPARE(hub.texts.value(0), u"等待上传..."_qs);
        // Two uploads arrive within 10 s, one for each selected child.
        QTRY_COMPARE_WITH_TIMEOUT(server.count(u"submitAnswerZip"_qs), 2, 10000);
        QStringList order;
        for (const auto &request : server.requests())
            if (request.matches(u"submitAnswerZip"_qs))
                order << request.queryValue(u"studentId"_qs);
        QCOMPARE(order, (QStringList{u"13"_qs, u"11"_qs}));
        QTRY_COMPARE_WITH_TIMEOUT(hub.finished, 1, 10000);
        // The uploaded child 11 moves to status 8 with score 2, while the unselected child 12
        // keeps status 5.
        QCOMPARE(offered.at(0)->statusId.text(), u"8"_qs);
        QCOMPARE(offered.at(0)->score.text(), u"2"_qs);
        QCOMPARE(offered.at(1)->statusId.text(), u"5"_qs);
        QString stored;
        for (const auto &r : db.selectAllItemInTable(u"ExitAnsList_88"_qs, StuAsmMode()))
            if (r.value(u"stuId"_qs) == u"11"_qs)
                stored = r.value(u"statusId"_qs);
        QCOMPARE(stored, u"8"_qs);
        // The remark became the teacher's text item of each child.
        const auto remark = db.selectAllItemInTable(u"AnswerItemList_88_13"_qs, AnswerItemMode());
        QCOMPARE(remark.size(), 1);
        QCOMPARE(remark.first().value(u"answerItem"_qs), u"都很认真"_qs);
    }

    void batchRemarkIsTypedInSight_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::newRow("phone") << false;
        QTest::newRow("pad") << true;
    }
    // A flower, then the remark, line after line: what she types stays in
    // sight, the caret above the keyboard and its bar and below the top of
    // the overlay, and the flower row lies below the field, not in it. On a
    // phone the panel rises as it always has, by the keyboard's height less
    // 0.3 of the overlay's height; "完成" brings it back down.
    void batchRemarkIsTypedInSight()
    {
        QFETCH(bool, pad);
        Fixture f(u"5"_qs, QString(), pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone);
        ModifyMode &state = ModifyMode::shared();
        StuAsmModeList offered;
        for (const char *id : {"11", "12", "13"}) {
            auto c = child(QString::fromLatin1(id), QStringLiteral("童%1").arg(QLatin1String(id)), u"5"_qs);
            // Children with empty answer entries are still offered.
            state.dataCountDic.insert(c->stuId, {});
            offered.append(c);
        }
        state.TaskWaitBatchArr = offered;
        HubLog hub;
        auto *batch = new BatchJobsView(f.hub->rect(), kAsm, &hub, f.hub);
        batch->show();
        QCOMPARE(batch->dataSource(), offered);
        QTextEdit *remark = batch->remarkTextView();
        // The flower row's container must begin below the field's bottom edge.
        const QRect scoreRow = batch->flower(0)->parentWidget()->geometry();
        QVERIFY2(
            scoreRow.top() > remark->geometry().bottom(),
            qPrintable(u"field down to %1, flowers from %2"_qs.arg(remark->geometry().bottom()).arg(scoreRow.top())));
        const QPoint origin = batch->contentView()->pos();

        QWidget *window = f.window.get();
        screen_test::tapAt(batch->flower(2), batch->flower(2)->rect().center());
        QCOMPARE(batch->score(), 3);
        screen_test::tapAt(remark->viewport(), QPoint(20, 10));
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QCOMPARE(Keyboard::shared().input(), remark);
        // The overlay's top and the caret are both mapped to window coordinates so they can be
        // compared with the keyboard's frame.
        const int overlayTop = batch->mapTo(window, QPoint(0, 0)).y();
        const auto caret = [&] {
            const QRect at = remark->cursorRect();
            return QRect(remark->viewport()->mapTo(window, at.topLeft()), at.size());
        };
        // Worked example: a 260-high keyboard and a 640-high overlay give 260 − 0.3 × 640 = 68
        // pixels of lift.
        const int phoneLift = qRound(Keyboard::shared().frame().height() - 0.3 * batch->height());
        QStringList lines;
        // Five lines with a Return between them; after each line the caret must sit between the
        // overlay's top and the keyboard's top.
        for (int i = 1; i <= 5; ++i) {
            if (i > 1)
                QTest::keyClick(remark, Qt::Key_Return);
            lines << u"第%1行：都很认真"_qs.arg(i);
            screen_test::typeText(remark, lines.last());
            QTRY_VERIFY2(caret().top() >= overlayTop && caret().bottom() < Keyboard::shared().frame().top(),
                         qPrintable(u"line %1: caret %2..%3, overlay's top %4, keyboard's top %5"_qs.arg(i)
                                        .arg(caret().top())
                                        .arg(caret().bottom())
                                        .arg(overlayTop)
                                        .arg(Keyboard::shared().frame().top())));
            // On a phone the lift stays the same however many lines have been typed.
            if (!pad)
                QTRY_COMPARE(batch->contentView()->pos(), origin - QPoint(0, phoneLift));
        }

        auto *strip = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(remark));
        QVERIFY(strip);
        // Done hides the keyboard, the panel returns to where it started, and the remark is the
        // five lines joined by newlines.
        screen_test::tapAt(strip->doneButton(), strip->doneButton()->rect().center());
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QTRY_COMPARE(batch->contentView()->pos(), origin);
        QCOMPARE(batch->RemarkText(), lines.join(u'\n'));
    }
};

// QTEST_MAIN creates the application and runs each private slot, including every data row.
QTEST_MAIN(TestMarkingViews)
#include "tst_markingviews.moc"
