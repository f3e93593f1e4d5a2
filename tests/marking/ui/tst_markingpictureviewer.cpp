// The picture viewer over the marking screen, driven as a teacher does: it
// covers the whole screen, the input bar included, for as long as it is up;
// a tap where the bar was closes it, and nothing she types while it is up
// or after it has gone reaches the bar unseen. Once it has gone the bar
// files a comment as before, on the child shown.
#include "MarkingFixture.h"

#include "core/ui/ScanImageView.h"
#include "marking/ui/ChartTableViewCell.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QPushButton>

using namespace marking_test;

class TestMarkingPictureViewer : public QObject
{
    Q_OBJECT

    // Keys as from the computer's keyboard: they go where the window's
    // focus is, if anywhere.
    static void typeIntoWindow(QWidget *window, const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    }

    // Taps the child's picture (the conversation's second row: the time
    // row comes first) and answers the viewer once it covers the screen.
    static ScanImageView *openViewer(Fixture &f, StuTaskInfViewController *screen)
    {
        TableView *table = screen->ChatTableView();
        auto *cell = qobject_cast<ChartTableViewCell *>(table->cellForRow(2));
        if (!cell || cell->GetMessage().contentType != ChartMessage::Picture)
            return nullptr;
        QWidget *item = cell->ContentBtn();
        screen_test::tapBeforeLongPress(item, item->rect().center());
        ScanImageView *viewer = screen->scanIV();
        if (!viewer || !QTest::qWaitFor([&] { return f.nav->isNavigationBarHidden(); }, tc_test::kWaitMs))
            return nullptr;
        static_cast<void>(QTest::qWaitFor([&] { return viewer->geometry() == screen->rect(); }, tc_test::kWaitMs));
        return viewer;
    }

private Q_SLOTS:
    void viewerCoversTheBarAndTakesTheKeys_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::newRow("phone") << false;
        QTest::newRow("pad") << true;
    }
    void viewerCoversTheBarAndTakesTheKeys()
    {
        QFETCH(bool, pad);
        Fixture f(QStringLiteral("5"), QString(), pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone);
        const QString file = QStringLiteral("q1/p.png");
        QVERIFY(QDir().mkpath(f.childFolder() + QStringLiteral("/q1")));
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(f.childFolder() + u'/' + file));
        const QList<DataBase::Row> rows{row(file, 1, 2, 1700000100, false)};
        f.addRows(rows);
        f.fileLists(rows);
        StuTaskInfViewController *screen = f.openScreen();

        QWidget *window = f.window.get();
        KeyBordVIew *bar = screen->ChatkeyBordView();
        QLineEdit *field = bar->textField();
        QPushButton *add = bar->addBtn();
        // Where she sees the bar's field and its picture button.
        const QPoint fieldAt = field->mapTo(window, field->rect().center());
        const QPoint addAt = add->mapTo(window, add->rect().center());
        const auto underViewer = [window](ScanImageView *viewer, QPoint at) {
            QWidget *hit = window->childAt(at);
            return hit && (hit == viewer || viewer->isAncestorOf(hit));
        };
        // The teacher's comments stored in the child's table.
        const auto comments = [&f] {
            QStringList texts;
            for (const DataBase::Row &r : f.tableRows())
                if (r.value(QStringLiteral("isPiGai")) == QLatin1String("1"))
                    texts << r.value(QStringLiteral("answerItem"));
            return texts;
        };

        // Up, the viewer covers the whole screen, down to the window's
        // bottom edge: what a tap on the bar's place reaches is the viewer.
        ScanImageView *viewer = openViewer(f, screen);
        QVERIFY(viewer);
        QCOMPARE(viewer->geometry(), screen->rect());
        QCOMPARE(viewer->mapTo(window, QPoint(0, viewer->height())).y(), window->height());
        QVERIFY(underViewer(viewer, fieldAt));
        QVERIFY(underViewer(viewer, addAt));
        // Keys reach nothing under it, Tab included.
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        typeIntoWindow(window, QStringLiteral("XY"));
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->text(), QString());

        // A tap where the field was closes the viewer; typing then, and
        // once it has gone, reaches nothing.
        screen_test::tapAt(window, fieldAt);
        typeIntoWindow(window, QStringLiteral("viewer typed"));
        QCOMPARE(comments(), QStringList());
        QTRY_VERIFY(!viewer->isVisible());
        QVERIFY(!f.nav->isNavigationBarHidden());
        typeIntoWindow(window, QStringLiteral("half typed"));
        QCoreApplication::sendPostedEvents(); // what the focus changes set off has run
        QVERIFY(!field->hasFocus());
        QVERIFY(!Keyboard::shared().isVisible());
        QCOMPARE(field->text(), QString());
        QCOMPARE(screen->y(), 0);
        QCOMPARE(comments(), QStringList());

        // A tap where the picture button was closes it too, and opens no picker.
        QCOMPARE(openViewer(f, screen), viewer);
        screen_test::tapAt(window, addAt);
        QTRY_VERIFY(!viewer->isVisible());
        QVERIFY(!screen->presentedViewController());
        QCOMPARE(comments(), QStringList());

        // Closed, the bar types above the keyboard and files the comment
        // once, on the child shown.
        screen_test::tapAt(field, field->rect().center());
        QVERIFY(field->hasFocus());
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QTRY_COMPARE(bar->mapTo(window, QPoint(0, bar->height())).y(), Keyboard::shared().frame().top());
        typeIntoWindow(window, QStringLiteral("seen"));
        QTRY_COMPARE(comments(), QStringList{QStringLiteral("seen")});
        const QList<QVariantMap> filed = ModifyMode::shared().dataCountDic.value(kStu).value(0);
        QCOMPARE(filed.size(), 2); // the child's picture and the comment
        QCOMPARE(filed.last().value(QStringLiteral("answerItem")).toString(), QStringLiteral("seen"));
        QCOMPARE(screen->navigationItem()->title(), QStringLiteral("小明"));
        QCOMPARE(field->text(), QString());
    }
};

QTEST_MAIN(TestMarkingPictureViewer)
#include "tst_markingpictureviewer.moc"
