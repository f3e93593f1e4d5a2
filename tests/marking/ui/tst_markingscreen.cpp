// The marking screen driven as a teacher does: the conversation and the
// flowers, typed and picture comments filed in all three places, deleting
// her own comment, a sent-back child left untouched, moving on, and lists
// restored after the app ended between filing and saving, and every write
// that fails shown to the teacher.
#include "DrawnText.h"
#include "MarkingFixture.h"

#include "marking/MarkingFiles.h"
#include "marking/ui/ChartTableViewCell.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/Asset.h"
#include "platform/ui/AssetGridCell.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PhotoGridViewController.h"
#include "platform/ui/PhotoPickerController.h"
#include "platform/ui/TableView.h"
#include "support/FullDisk.h"
#include "support/VideoFixture.h"
#include "support/ui/Pointer.h"

#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <optional>

using namespace marking_test;

namespace {

QStringList shown(const StuTaskInfViewController *screen)
{
    QStringList out;
    for (const ChartMessage &m : screen->ShowMessageCellArr())
        out.append(m.showTime ? QStringLiteral("time") : m.content);
    return out;
}

QStringList numbersOf(const QList<DataBase::Row> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out.append(r.value(QStringLiteral("answerNum")));
    return out;
}

QStringList firstListItems()
{
    QStringList out;
    for (const QVariantMap &item : ModifyMode::shared().dataCountDic.value(kStu).value(0))
        out.append(item.value(QStringLiteral("answerItem")).toString());
    return out;
}

// The answers file read back on its own.
QStringList savedFirstListItems()
{
    ModifyMode &state = ModifyMode::shared();
    const auto kept = state.dataCountDic;
    state.getLocalStuAnswer(kAsm);
    const QStringList items = firstListItems();
    state.dataCountDic = kept;
    return items;
}

// The text a label shows, as the teacher reads it.
QString shownText(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Ink of drawn text on white, counted by colour in the columns [from, to).
struct Ink
{
    int grey = 0;  // neutral, darker than the background
    int green = 0; // the green of the deadline
};
Ink inkIn(const QImage &image, int from, int to)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, from); x < std::min(to, image.width()); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int low = std::min({c.red(), c.green(), c.blue()});
            const int high = std::max({c.red(), c.green(), c.blue()});
            if (high - low < 12 && high < 235)
                ++ink.grey;
            else if (c.green() - c.red() > 30 && c.green() - c.blue() > 30)
                ++ink.green;
        }
    }
    return ink;
}

ChartTableViewCell *cellFor(StuTaskInfViewController *screen, int section)
{
    TableView *table = screen->ChatTableView();
    table->setContentOffset(std::max(0, table->rectForRow(section + 1).top() - 10));
    QCoreApplication::processEvents();
    return qobject_cast<ChartTableViewCell *>(table->cellForRow(section + 1));
}

} // namespace

class TestMarkingScreen : public QObject
{
    Q_OBJECT

    void typeComment(StuTaskInfViewController *screen, const QString &text)
    {
        QLineEdit *field = screen->ChatkeyBordView()->textField();
        QTest::mouseClick(field, Qt::LeftButton);
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }

private Q_SLOTS:
    void opensWithTheConversationAndLeavesTheChildMarked()
    {
        Fixture f;
        f.addRows({row(u"画了花"_qs, 1, 1, 1700000100, false), row(u"好看"_qs, 2, 1, 1700000900, true)});
        auto *screen = f.openScreen();
        QCOMPARE(screen->navigationItem()->title(), u"小明"_qs);
        QCOMPARE(shown(screen), (QStringList{u"time"_qs, u"画了花"_qs, u"好看"_qs}));
        // An empty score shows four flowers.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(screen->TaskView()->isLit(i), i < 4);
        QVERIFY(screen->ChatkeyBordView() && !screen->ChatkeyBordView()->cannotEdit());

        // The third flower, then back to the hub.
        QTest::mouseClick(screen->TaskView()->flower(2), Qt::LeftButton);
        QCOMPARE(screen->TaskScore(), 3);
        QVERIFY(screen->TaskView()->isLit(2) && !screen->TaskView()->isLit(3));
        QTest::mouseClick(screen->navigationItem()->leftBarButton(), Qt::LeftButton);
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(f.hub));
        QCOMPARE(f.stu->statusId.text(), u"7"_qs);
        QCOMPARE(f.stu->score.text(), u"3"_qs);
        QCOMPARE(f.childRow().value(u"statusId"_qs), u"7"_qs);
        QCOMPARE(f.childRow().value(u"score"_qs), u"3"_qs);
    }

    // The header's time line: "发布:" and the publishing date drawn light
    // grey, the deadline in the label's green; never its markup.
    void headerTimeLineIsGreyThenGreen()
    {
        Fixture f;
        auto *screen = f.openScreen();
        MarkingHeaderView *header = screen->TaskView();
        QLabel *time = header->TaskCreateTime();
        // 1700000000 and 1700090000 in Beijing time.
        const QString greyPart = u"发布:11-15 06:13"_qs;
        QCOMPARE(shownText(time), greyPart + u" 截止:11-16 07:13"_qs);

        const QImage drawn = header->grab(QRect(time->mapTo(header, QPoint(0, 0)), time->size())).toImage();
        const QFontMetrics metrics(time->font());
        const int greyEnd = metrics.horizontalAdvance(greyPart);
        const Ink grey = inkIn(drawn, 0, greyEnd - 1);
        const Ink rest = inkIn(drawn, greyEnd + metrics.horizontalAdvance(u' ') + 1, drawn.width());
        QVERIFY2(grey.grey > 20 && grey.green == 0, qPrintable(u"grey %1, green %2"_qs.arg(grey.grey).arg(grey.green)));
        QVERIFY2(rest.green > 20 && rest.grey == 0, qPrintable(u"grey %1, green %2"_qs.arg(rest.grey).arg(rest.green)));
    }

    // The server's times at their extremes in the header: a time whose
    // milliseconds no 64 bits hold reads as 1 January 1970, as unreadable
    // text does.
    void headerTimeLineAtTheExtremes_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("line");
        QTest::newRow("past 64 bits") << u"1e300"_qs << u"-1e300"_qs << u"发布:01-01 08:00 截止:01-01 08:00"_qs;
        QTest::newRow("infinite and no number") << u"-inf"_qs << u"nan"_qs << u"发布:01-01 08:00 截止:01-01 08:00"_qs;
        QTest::newRow("deadline only") << u"1700000000"_qs << u"inf"_qs << u"发布:11-15 06:13 截止:01-01 08:00"_qs;
    }

    void headerTimeLineAtTheExtremes()
    {
        QFETCH(QString, start);
        QFETCH(QString, finish);
        Fixture f;
        f.task->startTime = start;
        f.task->finishTime = finish;
        auto *screen = f.openScreen();
        QTEST(shownText(screen->TaskView()->TaskCreateTime()), "line");
    }

    void storedScoreSevenLightsEveryFlower()
    {
        Fixture f(u"5"_qs, u"7"_qs);
        auto *screen = f.openScreen();
        for (int i = 0; i < 5; ++i)
            QVERIFY(screen->TaskView()->isLit(i));
        QCOMPARE(screen->TaskScore(), 7);
    }

    // A score no int holds counts as unreadable, as text that is no number
    // does: four flowers, kept as "4" when she leaves. The lowest int lights
    // none and is kept as it is.
    void storedScoreAtTheExtremes_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("kept");
        QTest::newRow("far below zero") << u"-99999999999"_qs << 4 << u"4"_qs;
        QTest::newRow("past an int") << u"99999999999"_qs << 4 << u"4"_qs;
        QTest::newRow("past 64 bits") << u"-99999999999999999999"_qs << 4 << u"4"_qs;
        QTest::newRow("lowest int") << u"-2147483648"_qs << 0 << u"-2147483648"_qs;
    }

    void storedScoreAtTheExtremes()
    {
        QFETCH(QString, score);
        QFETCH(int, lit);
        Fixture f(u"5"_qs, score);
        auto *screen = f.openScreen();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(screen->TaskView()->isLit(i), i < lit);
        QTest::mouseClick(screen->navigationItem()->leftBarButton(), Qt::LeftButton);
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(f.hub));
        QTEST(f.childRow().value(u"score"_qs), "kept");
    }

    // A child's item numbered where the counter could not go on from it
    // counts as unreadable: her comments take the numbers after the rows.
    void commentsAfterAnItemNumberedAtTheTop()
    {
        Fixture f;
        const QList<DataBase::Row> rows{row(u"c1"_qs, 2147483646, 1, 1700000001, false)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        typeComment(screen, u"第一条"_qs);
        typeComment(screen, u"第二条"_qs);
        QCOMPARE(numbersOf(f.tableRows()), (QStringList{u"2147483646"_qs, u"2"_qs, u"3"_qs}));
    }

    void typedCommentIsNumberedAndFiledEverywhere()
    {
        Fixture f;
        const QList<DataBase::Row> rows{row(u"c1"_qs, 1, 1, 1700000001, false), row(u"c2"_qs, 2, 1, 1700000002, false),
                                        row(u"c3"_qs, 3, 1, 1700000003, false), row(u"t4"_qs, 4, 1, 1700000004, true),
                                        row(u"t6"_qs, 6, 1, 1700000006, true)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        QCOMPARE(screen->currentAnswerItem(), 7);
        HudLog hud;

        typeComment(screen, QString(501, u'好'));
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"发送字数不能超过500个！"_qs));
        typeComment(screen, QString::fromUtf8("真棒\xF0\x9F\x98\x80"));
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"文字中不能包含表情符号!"_qs));
        QCOMPARE(f.tableRows().size(), 5);
        QCOMPARE(screen->ChatkeyBordView()->textField()->text(), QString::fromUtf8("真棒\xF0\x9F\x98\x80"));

        typeComment(screen, u"画得真好"_qs);
        QCOMPARE(screen->ChatkeyBordView()->textField()->text(), QString());
        const auto stored = f.tableRows();
        QCOMPARE(numbersOf(stored), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"6"_qs, u"7"_qs}));
        QCOMPARE(stored.last().value(u"answerItem"_qs), u"画得真好"_qs);
        QCOMPARE(stored.last().value(u"isPiGai"_qs), u"1"_qs);
        QCOMPARE(stored.last().value(u"questionId"_qs), u"q1"_qs);
        QCOMPARE(firstListItems().last(), u"画得真好"_qs);
        QCOMPARE(savedFirstListItems().last(), u"画得真好"_qs);
        QCOMPARE(shown(screen).last(), u"画得真好"_qs);
        QCOMPARE(screen->currentAnswerItem(), 8);
    }

    void firstCommentCreatesTheChildsTable()
    {
        Fixture f;
        f.stu->AnsItemTableName.clear();
        auto *screen = f.openScreen();
        typeComment(screen, u"第一条"_qs);
        QCOMPARE(f.stu->AnsItemTableName.text(), kItems);
        QCOMPARE(f.tableRows().size(), 1);
        // The children table knows the table at once.
        QCOMPARE(f.childRow().value(u"AnsItemTableName"_qs), kItems);
        // No answer lists: the comment is in the table only.
        QVERIFY(!ModifyMode::shared().dataCountDic.contains(kStu));
    }

    void picturesAreWrittenAsPngThenFiledInOrder()
    {
        Fixture f;
        const QList<DataBase::Row> rows{row(u"c1"_qs, 6, 1, 1, false)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        QCOMPARE(screen->currentAnswerItem(), 7);
        QList<Asset> assets;
        for (int i = 0; i < 2; ++i) {
            QImage image(1200, 800, QImage::Format_RGB32);
            image.fill(i ? Qt::blue : Qt::red);
            const QString path = f.home.filePath(QStringLiteral("photos/p%1.jpg").arg(i));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QVERIFY(image.save(path));
            assets.append(*Asset::fromFile(path));
        }
        screen->imagePickerControllerDidSelectAssets(nullptr, assets, false);
        screen->waitForFileWrites();
        QTRY_COMPARE(f.tableRows().size(), 3);
        QCOMPARE(numbersOf(f.tableRows()), (QStringList{u"6"_qs, u"7"_qs, u"8"_qs}));
        for (int n : {7, 8}) {
            const QString file = f.markingFolder() + QStringLiteral("/q1/%1.cmimg").arg(n);
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("png"));
            QVERIFY(reader.size().width() <= 360);
        }
        QCOMPARE(firstListItems(), (QStringList{u"c1"_qs, u"q1/7.cmimg"_qs, u"q1/8.cmimg"_qs}));
        QCOMPARE(screen->currentAnswerItem(), 9);
    }

    QList<Asset> pictures(Fixture &f, int count)
    {
        QList<Asset> assets;
        for (int i = 0; i < count; ++i) {
            QImage image(1200, 800, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(60 * i, 200, 200));
            const QString path = f.home.filePath(QStringLiteral("photos/l%1.jpg").arg(i));
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (image.save(path))
                assets.append(*Asset::fromFile(path));
        }
        return assets;
    }

    // Pictures still being written when the teacher moves on ("下一个"
    // selects the next child) or leaves (the screen is deleted): each is
    // filed to the child it was chosen for, in the rows, the lists and the
    // answers file, and no picture file is left without its item.
    void latePicturesStayWithTheirChild_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("next child") << false;
        QTest::newRow("back to the hub") << true;
    }
    void latePicturesStayWithTheirChild()
    {
        QFETCH(bool, leave);
        Fixture f;
        const QList<DataBase::Row> rows{row(u"c1"_qs, 1, 1, 1, false)};
        f.addRows(rows);
        f.fileLists(rows);
        ModifyMode &state = ModifyMode::shared();
        const QVariantMap other{{u"answerItem"_qs, u"她的画"_qs}, {u"answerNum"_qs, u"1"_qs}};
        state.dataCountDic.insert(u"302"_qs, {{other}});
        QPointer<StuTaskInfViewController> screen = f.openScreen();
        const QList<Asset> assets = pictures(f, 2);
        QCOMPARE(assets.size(), 2);
        screen->imagePickerControllerDidSelectAssets(nullptr, assets, false);
        // Before any result is back on the main thread:
        if (leave) {
            screen->BackToPre();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(screen.isNull());
        } else {
            state.selectedStuId = u"302"_qs;
        }
        StuTaskInfViewController::waitForFileWrites();
        QTRY_COMPARE(f.tableRows().size(), 3);
        QCOMPARE(numbersOf(f.tableRows()), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
        QCOMPARE(firstListItems(), (QStringList{u"c1"_qs, u"q1/2.cmimg"_qs, u"q1/3.cmimg"_qs}));
        QCOMPARE(savedFirstListItems(), firstListItems());
        QCOMPARE(state.dataCountDic.value(u"302"_qs), (QList<QList<QVariantMap>>{{other}}));
        QCOMPARE(QDir(f.markingFolder() + u"/q1"_qs).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"2.cmimg"_qs, u"3.cmimg"_qs}));
    }

    // A child's text and names are shown as they are, never as markup.
    void childTextIsPlainText()
    {
        Fixture f;
        f.stu->stuName = u"<b>小明</b>"_qs;
        const QString text = u"<img src=\"/etc/x.png\"><i>画</i>"_qs;
        const QList<DataBase::Row> rows{row(text, 1, 1, 1700000001, false)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        ChartTableViewCell *cell = cellFor(screen, 1);
        QVERIFY(cell);
        int seen = 0;
        for (QLabel *label : cell->findChildren<QLabel *>()) {
            if (label->text() == f.stu->stuName.text()) {
                ++seen;
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
        }
        QCOMPARE(seen, 1);
        // The bubble draws the text's own characters, the tags among them.
        QString drawn;
        for (const DrawnRun &run : drawnText(cell->ContentBtn()))
            drawn += run.text;
        QCOMPARE(drawn.remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    }

    void pictureThatCannotBeWrittenIsNotFiled()
    {
        Fixture f;
        auto *screen = f.openScreen();
        // The marking folder cannot be made: a file stands in its place.
        QFile blocker(f.markingFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString path = f.home.filePath(QStringLiteral("p.png"));
        QVERIFY(image.save(path));
        HudLog hud;
        screen->imagePickerControllerDidSelectAssets(nullptr, {*Asset::fromFile(path)}, false);
        screen->waitForFileWrites();
        QTRY_VERIFY(hud.contains(ProgressHUD::Kind::Error, u"保存失败"_qs));
        QVERIFY(f.tableRows().isEmpty());
    }

    void deletingRemovesExactlyTheTeachersItem()
    {
        Fixture f;
        QVERIFY(MarkingFiles::writeAtomically(f.markingFolder() + u"/q1/4.cmaud"_qs, "voice four"));
        QVERIFY(MarkingFiles::writeAtomically(f.markingFolder() + u"/q1/5.cmaud"_qs, "voice five"));
        const QList<DataBase::Row> rows{row(u"好"_qs, 1, 1, 1, false), row(u"好"_qs, 2, 1, 2, true),
                                        row(u"q1/4.cmaud"_qs, 4, 3, 4, true), row(u"q1/5.cmaud"_qs, 5, 3, 5, true)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        HudLog hud;

        // The child's own item cannot be deleted.
        ChartTableViewCell *childCell = cellFor(screen, 1);
        QVERIFY(childCell);
        screen->LongPress(childCell);
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"学生提交信息无权编辑"_qs));

        // A press of a second on the teacher's voice item four.
        ChartTableViewCell *voiceCell = cellFor(screen, 3);
        QVERIFY(voiceCell);
        QCOMPARE(voiceCell->GetMessage().content, u"q1/4.cmaud"_qs);
        QTest::mousePress(voiceCell->ContentBtn(), Qt::LeftButton);
        QTRY_VERIFY(ActionSheet::findOpen(u"您要删除该条信息？"_qs));
        QTest::mouseRelease(voiceCell->ContentBtn(), Qt::LeftButton);
        QVERIFY(ActionSheet::findOpen(u"您要删除该条信息？"_qs)->clickButton(u"删除"_qs));
        QTRY_COMPARE(shown(screen), (QStringList{u"time"_qs, u"好"_qs, u"好"_qs, u"q1/5.cmaud"_qs}));

        QVERIFY(!QFile::exists(f.markingFolder() + u"/q1/4.cmaud"_qs));
        QVERIFY(QFile::exists(f.markingFolder() + u"/q1/5.cmaud"_qs));
        QCOMPARE(numbersOf(f.tableRows()), (QStringList{u"1"_qs, u"2"_qs, u"5"_qs}));
        QCOMPARE(firstListItems(), (QStringList{u"好"_qs, u"好"_qs, u"q1/5.cmaud"_qs}));
        QCOMPARE(savedFirstListItems(), firstListItems());
    }

    // Pad: a long press on her picture comment brings up
    // 您要删除该条信息？; a tap 50 ms after the press's release, where the
    // sheet's 删除 comes to rest, deletes nothing, however soon the sheet
    // stands still. 删除 tapped once she has seen it deletes the comment.
    void tapWhereDeleteComesToRestAfterALongPressKeepsTheComment()
    {
        Fixture f(u"5"_qs, QString(), AppSettings::Idiom::Pad);
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QDir().mkpath(f.markingFolder() + u"/q1"_qs);
        QVERIFY(picture.save(f.markingFolder() + u"/q1/4.cmimg"_qs, "PNG"));
        const QList<DataBase::Row> rows{row(u"好"_qs, 1, 1, 1, false), row(u"q1/4.cmimg"_qs, 4, 2, 4, true)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        ChartTableViewCell *cell = cellFor(screen, 2);
        QVERIFY(cell);
        QCOMPARE(cell->GetMessage().content, u"q1/4.cmimg"_qs);
        const QStringList before = shown(screen);

        QWidget *window = f.window.get();
        QWidget *content = cell->ContentBtn();
        const QPoint at = content->mapTo(window, content->rect().center());
        const QString question = u"您要删除该条信息？"_qs;
        const int release = screen_test::holdUntil(window, at, QTest::lastMouseTimestamp + 1,
                                                   [&] { return ActionSheet::findOpen(question) != nullptr; });
        QPointer<ActionSheet> sheet = ActionSheet::findOpen(question);
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitleAtIndex(0), u"删除"_qs);
        const QPoint remove = screen_test::sheetButtonAtRest(sheet, 0, window);
        // However long the sheet takes to rise, her tap is handled once it
        // stands still, stamped 50 ms after the release: it lands on 删除.
        QWidget *button = sheet->buttonAtIndex(0);
        QTRY_COMPARE(button->mapTo(window, button->rect().center()), remove);
        screen_test::stampedTap(window, remove, release + 50);
        QVERIFY(sheet && sheet->isOpen());
        QCOMPARE(shown(screen), before);
        QCOMPARE(numbersOf(f.tableRows()), (QStringList{u"1"_qs, u"4"_qs}));
        QVERIFY(QFile::exists(f.markingFolder() + u"/q1/4.cmimg"_qs));

        screen_test::stampedTap(window, remove, QTest::lastMouseTimestamp + 50);
        QTRY_COMPARE(numbersOf(f.tableRows()), QStringList{u"1"_qs});
        QCOMPARE(shown(screen), before.mid(0, before.size() - 1));
        QVERIFY(!QFile::exists(f.markingFolder() + u"/q1/4.cmimg"_qs));
    }

    // A comment, the flowers or a deletion whose write fails (a full disk,
    // or an answers file that cannot be replaced) is named; what did not
    // reach the conversation is not shown as if it had.
    void failedWriteIsShown_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("fullDisk"); // else a folder stands where the answers file goes
        QTest::addColumn<QString>("error");
        QTest::newRow("text comment, full disk") << u"text"_qs << true << u"保存失败"_qs;
        QTest::newRow("text comment, answers file") << u"text"_qs << false << u"保存失败"_qs;
        QTest::newRow("picture comment, answers file") << u"picture"_qs << false << u"保存失败"_qs;
        QTest::newRow("flowers, full disk") << u"flowers"_qs << true << u"保存失败"_qs;
        QTest::newRow("deleting, full disk") << u"delete"_qs << true << u"删除失败"_qs;
    }
    void failedWriteIsShown()
    {
        QFETCH(QString, step);
        QFETCH(bool, fullDisk);
        QFETCH(QString, error);
        Fixture f;
        const QList<DataBase::Row> rows{row(u"画了花"_qs, 1, 1, 1700000100, false),
                                        row(u"好"_qs, 2, 1, 1700000200, true)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        const QStringList before = shown(screen);
        if (!fullDisk) {
            const QString answers = StringHelper::getAssignmentDictrity(kAsm) + u"/StuAnswer_88.plist"_qs;
            QFile::remove(answers);
            QVERIFY(QDir().mkpath(answers + u"/blocked"_qs));
        }
        HudLog hud;
        std::optional<FullDisk> full;
        if (fullDisk)
            full.emplace();

        if (step == u"text") {
            typeComment(screen, u"画得真好"_qs);
            QVERIFY(hud.contains(ProgressHUD::Kind::Error, error));
            full.reset();
            if (fullDisk) {
                // Nothing was kept: the text waits in the field for another try.
                QCOMPARE(screen->ChatkeyBordView()->textField()->text(), u"画得真好"_qs);
                QCOMPARE(f.tableRows().size(), 2);
                QCOMPARE(shown(screen), before);
            } else {
                QCOMPARE(shown(screen).last(), u"画得真好"_qs);
            }
        } else if (step == u"picture") {
            QImage image(40, 40, QImage::Format_RGB32);
            image.fill(Qt::green);
            const QString path = f.home.filePath(QStringLiteral("p.png"));
            QVERIFY(image.save(path));
            screen->imagePickerControllerDidSelectAssets(nullptr, {*Asset::fromFile(path)}, false);
            screen->waitForFileWrites();
            QTRY_VERIFY(hud.contains(ProgressHUD::Kind::Error, error));
        } else if (step == u"flowers") {
            QTest::mouseClick(screen->TaskView()->flower(1), Qt::LeftButton);
            QTest::mouseClick(screen->navigationItem()->leftBarButton(), Qt::LeftButton);
            QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(f.hub));
            QVERIFY(hud.contains(ProgressHUD::Kind::Error, error));
            full.reset();
            QCOMPARE(f.childRow().value(u"statusId"_qs), u"5"_qs);
        } else {
            ChartTableViewCell *cell = cellFor(screen, 2);
            QVERIFY(cell);
            QCOMPARE(cell->GetMessage().content, u"好"_qs);
            screen->LongPress(cell);
            QVERIFY(ActionSheet::findOpen(u"您要删除该条信息？"_qs)->clickButton(u"删除"_qs));
            QTRY_VERIFY(hud.contains(ProgressHUD::Kind::Error, error));
            full.reset();
            QCOMPARE(numbersOf(f.tableRows()), (QStringList{u"1"_qs, u"2"_qs}));
            QTRY_COMPARE(shown(screen), before);
        }
    }

    void sentBackChildStaysAsItIs()
    {
        Fixture f(u"8"_qs, u"3"_qs);
        f.addRows({row(u"好"_qs, 1, 1, 1, true)});
        auto *screen = f.openScreen();
        HudLog hud;
        QVERIFY(screen->ChatkeyBordView()->cannotEdit());
        QTest::mouseClick(screen->ChatkeyBordView(), Qt::LeftButton, {}, QPoint(60, 20));
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"当前状态无法批改"_qs));

        // Her three flowers are drawn lit as on a child still being marked,
        // the others unlit; a tap changes nothing.
        MarkingHeaderView given(360);
        given.showScore(3, true);
        QVERIFY(given.flower(0)->grab().toImage() != given.flower(4)->grab().toImage());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(screen->TaskView()->flower(i)->grab().toImage(), given.flower(i)->grab().toImage());
        QTest::mouseClick(screen->TaskView()->flower(4), Qt::LeftButton);
        QTest::mouseClick(screen->TaskView()->flower(0), Qt::LeftButton);
        QCOMPARE(screen->TaskScore(), 3);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(screen->TaskView()->isLit(i), i < 3);
        QCOMPARE(f.childRow().value(u"score"_qs), u"3"_qs);

        screen->LongPress(cellFor(screen, 1));
        QVERIFY(hud.contains(ProgressHUD::Kind::Error, u"提交不可以编辑"_qs));
        QVERIFY(ActionSheet::openSheets().isEmpty());

        QTest::mouseClick(screen->navigationItem()->leftBarButton(), Qt::LeftButton);
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(f.hub));
        QCOMPARE(f.childRow().value(u"statusId"_qs), u"8"_qs);
        QCOMPARE(f.stu->score.text(), u"3"_qs);
    }

    void nextAndBackGoThroughTheHub()
    {
        Fixture f;
        auto *first = f.openScreen();
        // "下一个" is drawn white on the red bar, not black.
        const QImage next = screen_test::drawnRightButton(f.nav);
        QVERIFY(screen_test::pixelsNear(next, Qt::white) >= 15);
        QCOMPARE(screen_test::pixelsNear(next, Qt::black, 90), 0);
        QTest::mouseClick(first->navigationItem()->rightBarButton(), Qt::LeftButton);
        QCOMPARE(f.hub->nextRequests, 1);
        // Screens stacked by "下一个" all close on the way back.
        f.openScreen();
        auto *third = f.openScreen();
        QCOMPARE(f.nav->viewControllers().size(), 6);
        third->BackToPre();
        QTRY_COMPARE(f.nav->viewControllers().size(), 3);
    }

    // Typing a comment lifts the screen with the keyboard. One tap on the
    // picture button opens the picker and ends the typing; back from it,
    // with a picture chosen or without, the keyboard stays down and the
    // screen is back in its place: the input bar along the window's bottom,
    // nothing blank below it.
    void pictureButtonWhileTypingLeavesTheKeyboardDown_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("back") << false;
        QTest::newRow("picture chosen") << true;
    }
    void pictureButtonWhileTypingLeavesTheKeyboardDown()
    {
        QFETCH(bool, choose);
        Fixture f;
        QCOMPARE(pictures(f, 1).size(), 1);
        auto *screen = f.openScreen();
        QWidget *window = f.window.get();
        Keyboard &keyboard = Keyboard::shared();
        const int restY = screen->y();
        QLineEdit *field = screen->ChatkeyBordView()->textField();
        screen_test::tapAt(field, field->rect().center());
        QVERIFY(field->hasFocus());
        screen_test::typeText(field, u"画得真好"_qs);
        QTRY_VERIFY(keyboard.isVisible());
        QTRY_VERIFY(screen->y() < restY);

        QPushButton *add = screen->ChatkeyBordView()->addBtn();
        QSignalSpy shows(&keyboard, &Keyboard::keyboardWillShow);
        screen_test::tapAt(add, add->rect().center());
        QPointer<PhotoPickerController> picker;
        QTRY_VERIFY((picker = qobject_cast<PhotoPickerController *>(screen->presentedViewController())));
        QTRY_VERIFY(picker->gridViewController() && picker->gridViewController()->cellAt(0));
        QWidget *leave = picker->gridViewController()->navigationItem()->leftBarButton();
        if (choose) {
            AssetGridCell *cell = picker->gridViewController()->cellAt(0);
            screen_test::tapAt(cell, cell->rect().center());
            leave = picker->navigationBar()->rightWidget();
        }
        screen_test::tapAt(leave, leave->rect().center());
        QTRY_VERIFY(!screen->presentedViewController());
        QCoreApplication::sendPostedEvents(); // what the focus changes set off has run
        QVERIFY(!keyboard.isVisible());
        QCOMPARE(shows.count(), 0); // not even for a moment
        QTRY_VERIFY(!keyboard.panel()->isVisible());
        QCOMPARE(screen->y(), restY);
        KeyBordVIew *bar = screen->ChatkeyBordView();
        QCOMPARE(bar->mapTo(window, QPoint(0, bar->height())).y(), window->height());
        QVERIFY(!bar->textField()->hasFocus());
        screen->waitForFileWrites();
        QTRY_COMPARE(f.tableRows().size(), choose ? 1 : 0);
    }

    // "下一个" while she types a comment: the next child's screen opens with
    // the keyboard down and its input bar along the window's bottom. Keys
    // typed then, and a Return, go nowhere: nothing is filed on either
    // child, and the first child's field keeps what she typed.
    void nextChildWhileTypingFilesNothing()
    {
        Fixture f;
        auto other = QSharedPointer<StuAsmMode>::create(*f.stu);
        other->stuId = u"302"_qs;
        other->stuName = u"小红"_qs;
        other->AnsItemTableName = u"AnswerItemList_88_302"_qs;
        DataBase::sharedDataBase().insertWithObject(*other, u"ExitAnsList_88"_qs);
        ModifyMode::shared().stuAsmListArr.append(other);
        f.hub->openNext = [&f, other] {
            ModifyMode::shared().selectedStuId = other->stuId;
            auto *next = new StuTaskInfViewController;
            next->setDelegate(f.hub, f.task, other);
            f.nav->pushViewController(next, false);
        };
        auto *first = f.openScreen();
        QWidget *window = f.window.get();
        QLineEdit *field = first->ChatkeyBordView()->textField();
        screen_test::tapAt(field, field->rect().center());
        screen_test::typeText(field, u"abc"_qs);
        QTRY_VERIFY(first->y() < 0);

        QWidget *next = first->navigationItem()->rightBarButton();
        screen_test::tapAt(next, next->rect().center());
        auto *second = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(second && second != first);
        QCOMPARE(second->navigationItem()->title(), u"小红"_qs);
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QTRY_VERIFY(!Keyboard::shared().panel()->isVisible());
        KeyBordVIew *bar = second->ChatkeyBordView();
        QCOMPARE(bar->mapTo(window, QPoint(0, bar->height())).y(), window->height());

        for (char key : {'w', 'r', 'o', 'n', 'g'})
            QTest::keyClick(window->windowHandle(), key);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(f.tableRows().isEmpty());
        QVERIFY(
            DataBase::sharedDataBase().selectAllItemInTable(u"AnswerItemList_88_302"_qs, AnswerItemMode()).isEmpty());
        QCOMPARE(field->text(), u"abc"_qs);
        QCOMPARE(bar->textField()->text(), QString());
        QVERIFY(!Keyboard::shared().isVisible());
    }

    // Her tap on the child's video plays it, however late the app gets
    // round to it: the app's own waits run a hundred times faster here than
    // her hand, and a tap stamped 40 ms is a tap, not a long press. A finger
    // she holds on it for a second is a long press as she holds it: the
    // child's item cannot be edited, and nothing plays.
    void aTapOnTheChildsVideoIsNoLongPress_data()
    {
        QTest::addColumn<bool>("held"); // until the long press has acted, else 40 ms
        QTest::newRow("a quick tap") << false;
        QTest::newRow("held a second") << true;
    }
    void aTapOnTheChildsVideoIsNoLongPress()
    {
        QFETCH(bool, held);
        Fixture f;
        QVERIFY(QDir().mkpath(f.childFolder() + u"/q1"_qs));
        QVERIFY(Fixtures::writeVideo(f.childFolder() + u"/q1/v.mp4"_qs));
        const QList<DataBase::Row> rows{row(u"q1/v.mp4"_qs, 1, 4, 1700000100, false)};
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        ChartTableViewCell *cell = cellFor(screen, 1);
        QVERIFY(cell);
        QCOMPARE(cell->GetMessage().content, u"q1/v.mp4"_qs);
        HudLog hud;
        QWidget *window = f.window.get();
        QWidget *item = cell->ContentBtn();
        const QPoint at = item->mapTo(window, item->rect().center());
        const QString refused = u"学生提交信息无权编辑"_qs;

        if (held) {
            screen_test::holdUntil(window, at, QTest::lastMouseTimestamp + 50,
                                   [&] { return hud.contains(ProgressHUD::Kind::Error, refused); });
            QVERIFY(!screen->presentedViewController());
            return;
        }
        screen_test::stampedTap(window, at, QTest::lastMouseTimestamp + 50);
        auto *player = qobject_cast<MoviePlayerViewController *>(screen->presentedViewController());
        QVERIFY(player);
        QVERIFY(!hud.contains(ProgressHUD::Kind::Error, refused));
        player->done();
        QTRY_VERIFY(!screen->presentedViewController());
    }

    // While she types, one tap on the child's picture, voice or video opens
    // it (the picture viewer, the voice's playing, the movie player) and
    // ends the typing.
    void tapWhileTypingOpensTheChildsItem_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("file");
        QTest::newRow("picture") << 2 << u"q1/p.png"_qs;
        QTest::newRow("voice") << 3 << u"q1/a.amr"_qs;
        QTest::newRow("video") << 4 << u"q1/v.mp4"_qs;
    }
    void tapWhileTypingOpensTheChildsItem()
    {
        QFETCH(int, type);
        QFETCH(QString, file);
        Fixture f;
        const QString path = f.childFolder() + u'/' + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (type == 4) {
            QVERIFY(Fixtures::writeVideo(path));
        } else if (type == 2) {
            QImage picture(80, 60, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(path));
        } else {
            QVERIFY(MarkingFiles::writeAtomically(path, "voice"));
        }
        // Enough of her earlier answers that the item lies above the keyboard.
        QList<DataBase::Row> rows;
        for (int i = 1; i <= 8; ++i)
            rows << row(u"第%1句"_qs.arg(i), i, 1, 1700000000 + i, false);
        rows << row(file, 9, type, 1700000100, false);
        f.addRows(rows);
        f.fileLists(rows);
        auto *screen = f.openScreen();
        screen->ChartTableViewToLastItem();
        QLineEdit *field = screen->ChatkeyBordView()->textField();
        screen_test::tapAt(field, field->rect().center());
        screen_test::typeText(field, u"好"_qs);
        QTRY_VERIFY(screen->y() < 0);
        QCoreApplication::processEvents();

        TableView *table = screen->ChatTableView();
        auto *cell = qobject_cast<ChartTableViewCell *>(table->cellForRow(table->numberOfRows() - 1));
        QVERIFY(cell);
        QCOMPARE(cell->GetMessage().content, file);
        QWidget *item = cell->ContentBtn();
        const QPoint at = item->mapTo(f.window.get(), item->rect().center());
        QVERIFY(at.y() > 64 && at.y() < f.window->height() - Keyboard::keyboardHeight() - 44);
        screen_test::tapBeforeLongPress(item, item->rect().center());

        if (type == 2) {
            QVERIFY(screen->scanIV() && screen->scanIV()->isVisible());
        } else if (type == 3) {
            QVERIFY(cell->isAudioAnimating());
        } else {
            auto *player = qobject_cast<MoviePlayerViewController *>(screen->presentedViewController());
            QVERIFY(player);
            player->done();
            QTRY_VERIFY(!screen->presentedViewController());
        }
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->text(), u"好"_qs);
        QTRY_COMPARE(screen->y(), 0);
    }

    void missingAnswerListsComeBackFromThePackageAndTheRows()
    {
        Fixture f;
        // The package's answer JSON and a teacher comment already in the table.
        QFile json(f.childFolder() + u"/88.json"_qs);
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(
            QJsonDocument(QJsonObject{{u"answerList"_qs,
                                       QJsonArray{QJsonObject{{u"questionId"_qs, u"q1"_qs},
                                                              {u"answerItemList"_qs,
                                                               QJsonArray{QJsonObject{{u"answerItem"_qs, u"画"_qs},
                                                                                      {u"answerNum"_qs, u"1"_qs},
                                                                                      {u"isPiGai"_qs, u"0"_qs}}}}}}}})
                .toJson());
        json.close();
        f.addRows({row(u"画"_qs, 1, 1, 1, false), row(u"批语"_qs, 2, 1, 2, true)});
        f.openScreen();
        QCOMPARE(firstListItems(), (QStringList{u"画"_qs, u"批语"_qs}));
        QCOMPARE(savedFirstListItems(), firstListItems());
    }
};

QTEST_MAIN(TestMarkingScreen)
#include "tst_markingscreen.moc"
