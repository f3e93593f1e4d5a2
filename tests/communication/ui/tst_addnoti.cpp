// The notice composer as the teacher uses it: the receiving classes, the
// title and body rules, photos, sending and every kind of reply.
#include "ComposerFixture.h"

#include "communication/ui/AddNotiViewController.h"
#include "communication/ui/ChoseNotiClassView.h"
#include "communication/ui/ComposerTextView.h"
#include "communication/ui/PictureStrip.h"
#include "core/StringHelper.h"
#include "core/ui/Common.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Keyboard.h"
#include "support/ui/Pointer.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

Q_DECLARE_METATYPE(TestServer::Action)

using namespace composer_test;
using namespace Qt::StringLiterals;

namespace {

const QString kSend = u"TeacherCommon.action?sendNotification"_s;

QVariantMap classDic(const QString &id, const QString &name)
{
    return {{u"classId"_s, id}, {u"className"_s, name}, {u"studentList"_s, QVariantList{}}};
}

struct NoticeComposer
{
    Fixture f;
    QPointer<AddNotiViewController> screen;

    explicit NoticeComposer(const QString &selected = u"201"_s, QSize size = QSize(320, 568),
                            AppSettings::Idiom idiom = AppSettings::Idiom::Phone)
        : f(size, idiom)
    {
        makePhotos(f.home.path(), 8);
        ModifyMode &modify = ModifyMode::shareModify();
        modify.classListDic = {{u"201"_s, classDic(u"201"_s, u"大一班"_s)},
                               {u"202"_s, classDic(u"202"_s, u"大二班"_s)},
                               {u"203"_s, classDic(u"203"_s, u"中一班"_s)}};
        modify.selectedClassId = selected;
        screen = new AddNotiViewController;
        f.nav->pushViewController(screen, false);
        QTRY_VERIFY(screen->isVisible());
    }
    ~NoticeComposer()
    {
        for (ActionSheet *sheet : ActionSheet::openSheets())
            sheet->dismiss();
        if (screen)
            QTRY_COMPARE(Lifetime::holds(screen), 0);
        ModifyMode::shareModify().classListDic.clear();
    }

    void write(const QString &title, const QString &body)
    {
        screen->NAdTitle()->setFocus();
        typeText(screen->NAdTitle(), title);
        screen->NAdBody()->setFocus();
        const QStringList lines = body.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(screen->NAdBody(), Qt::Key_Return);
            typeText(screen->NAdBody(), lines.at(i));
        }
    }
    void pick(int count)
    {
        const int before = int(screen->NAdPicArr().size());
        const int alerts = int(AlertView::openAlerts().size());
        pickPhotos(
            screen->NAdPicScroller()->addButton(), [this] { return screen->picker(); }, count);
        QTRY_COMPARE(screen->NAdPicArr().size() + AlertView::openAlerts().size(), before + alerts + count);
    }
    void release() { tap(screen->FaBuBtn()); }
    void send()
    {
        const int before = f.server.count(kSend);
        release();
        QTRY_COMPARE(f.server.count(kSend), before + 1);
        QTRY_COMPARE(Lifetime::holds(screen), 0);
        QTRY_VERIFY(!screen || screen->isUserInteractionEnabled());
    }
    bool isOpen() const { return screen && f.nav->topViewController() == screen.data(); }
    ChoseNotiClassView *openChooser()
    {
        QTableWidget *table = screen->ClassTableview();
        tap(table->viewport(), table->visualItemRect(table->item(0, 0)).center());
        return screen->chooser();
    }
    void tickRow(ChoseNotiClassView *chooser, const QString &name)
    {
        const auto rows = chooser->CNDataSource();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->className.text() == name) {
                auto *table = chooser->findChild<QTableWidget *>(u"CNClassTableView"_s);
                tap(table->viewport(), table->visualRect(table->model()->index(i, 0)).center());
                return;
            }
        QFAIL("no such row");
    }
};

// The names of the rows whose tick shows the ticked picture, in row order
// (a note naming the row when one shows neither picture).
QStringList tickedRows(ChoseNotiClassView *chooser)
{
    const auto shown = [](const QImage &image) {
        return QPixmap::fromImage(image).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage ticked = shown(Common::GetYesNoPic(true)), unticked = shown(Common::GetYesNoPic(false));
    auto *table = chooser->findChild<QTableWidget *>(u"CNClassTableView"_s);
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget *cell = table->cellWidget(row, 0);
        const QImage tick =
            cell->findChild<QLabel *>(u"tick"_s)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        if (tick == ticked)
            names << cell->findChild<QLabel *>(u"className"_s)->text();
        else if (tick != unticked)
            return {u"(row %1 shows no tick picture)"_s.arg(row)};
    }
    return names;
}

QString today()
{
    return QDate::currentDate().toString(u"yyyyMMdd"_s);
}

} // namespace

class TestAddNoti : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Opening shows the selected class alone; "发布" without a title or a body only alerts.
    void opensForTheSelectedClass()
    {
        NoticeComposer c;
        QCOMPARE(c.screen->TodayFileName(), today());
        QCOMPARE(c.screen->TodayFilePath(), StringHelper::GetClassNotiNews(today()));

        QCOMPARE(c.screen->navigationItem()->title(), u"发布新通知"_s);
        QCOMPARE(c.screen->shownClassNames(), QStringList{u"大一班"_s});
        QCOMPARE(c.screen->NAdClassIdList(), u"201"_s);
        QVERIFY(c.screen->NAdText()->isVisible());
        // "发布" is drawn light yellow on the red bar, not black.
        const QImage publish = screen_test::drawnRightButton(c.f.nav);
        QVERIFY(screen_test::pixelsNear(publish, QColor(255, 240, 151)) >= 15);
        QCOMPARE(screen_test::pixelsNear(publish, Qt::black, 90), 0);

        c.release();
        QCOMPARE(openAlertMessages(), QStringList{u"请填写标题"_s});
        AlertView::openAlerts().first()->clickButton(u"OK"_s);
        c.screen->NAdTitle()->setFocus();
        typeText(c.screen->NAdTitle(), u"通知"_s);
        c.release();
        QCOMPARE(openAlertMessages(), QStringList{u"请填写内容"_s});
        QVERIFY(c.screen->FaBuBtn()->isEnabled());
        QVERIFY(c.screen->isUserInteractionEnabled());
        QCOMPARE(c.f.server.count(kSend), 0);
    }

    // "发布" while she types the title (the body empty) or the body (the
    // title empty): while the alert is up a key goes nowhere and the keyboard
    // is down; once she has tapped OK the field she typed in edits again,
    // its text kept, and the key goes into it.
    void emptyFieldAlertTakesTheKeys_data()
    {
        QTest::addColumn<bool>("inTitle"); // she types in the title, else in the body
        QTest::addColumn<QString>("message");
        QTest::newRow("empty body, typing the title") << true << u"请填写内容"_s;
        QTest::newRow("empty title, typing the body") << false << u"请填写标题"_s;
    }
    void emptyFieldAlertTakesTheKeys()
    {
        QFETCH(bool, inTitle);
        QFETCH(QString, message);
        NoticeComposer c;
        QLineEdit *title = c.screen->NAdTitle();
        ComposerTextView *body = c.screen->NAdBody();
        QWidget *typing = inTitle ? static_cast<QWidget *>(title) : body;
        screen_test::tapAt(typing, QPoint(20, 10));
        typeText(typing, inTitle ? u"T1"_s : u"B1"_s);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        screen_test::tapAt(c.screen->FaBuBtn(), c.screen->FaBuBtn()->rect().center());
        QVERIFY(screen_test::openAlert(message));
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QTest::keyClick(c.f.window->windowHandle(), 'q');
        QCOMPARE(title->text(), inTitle ? u"T1"_s : QString());
        QCOMPARE(body->toPlainText(), inTitle ? QString() : u"B1"_s);

        tapAlertButton(message, u"OK"_s);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QTest::keyClick(c.f.window->windowHandle(), 'q');
        QCOMPARE(title->text(), inTitle ? u"T1q"_s : QString());
        QCOMPARE(body->toPlainText(), inTitle ? QString() : u"B1q"_s);
        QCOMPARE(c.f.server.count(kSend), 0);
    }

    // A second composer of the same day empties the folder the first left.
    void emptiesTodaysFolderAtOpening()
    {
        NoticeComposer first;
        const QString folder = first.screen->TodayFilePath();
        QVERIFY(QDir().mkpath(folder));
        QFile stale(folder + u"/0.png"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        auto *second = new AddNotiViewController;
        first.f.nav->pushViewController(second, false);
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The chooser opens with no row ticked, every time; "完成" with none
    // ticked does nothing, "全选" takes every class in row order, ticked
    // classes go in the order she ticked them, "取消" changes nothing; what
    // "完成" chose last is what the notice is sent to, nothing of before.
    void choosesClasses()
    {
        NoticeComposer c;
        c.f.server.route(kSend, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        ChoseNotiClassView *chooser = c.openChooser();
        QVERIFY(chooser);
        QCOMPARE(tickedRows(chooser), QStringList());
        tap(chooser->button(2)); // "完成" with nothing ticked
        QVERIFY(!chooser->isClosing());
        tap(chooser->button(1)); // "全选"
        QCOMPARE(tickedRows(chooser), (QStringList{u"大一班"_s, u"大二班"_s, u"中一班"_s}));
        tap(chooser->button(2));
        QTRY_VERIFY(!c.screen->chooser());
        QCOMPARE(c.screen->NAdClassIdList(), u"201,202,203"_s);

        chooser = c.openChooser();
        QCOMPARE(tickedRows(chooser), QStringList());
        c.tickRow(chooser, u"大二班"_s);
        c.tickRow(chooser, u"大一班"_s);
        QCOMPARE(tickedRows(chooser), (QStringList{u"大一班"_s, u"大二班"_s}));
        tap(chooser->button(2));
        QTRY_VERIFY(!c.screen->chooser());
        QCOMPARE(c.screen->NAdClassIdList(), u"202,201"_s);
        QCOMPARE(c.screen->shownClassNames(), (QStringList{u"大二班"_s, u"大一班"_s}));

        chooser = c.openChooser();
        QCOMPARE(tickedRows(chooser), QStringList());
        c.tickRow(chooser, u"中一班"_s);
        tap(chooser->button(3)); // "取消"
        QTRY_VERIFY(!c.screen->chooser());
        QCOMPARE(c.screen->NAdClassIdList(), u"202,201"_s);

        chooser = c.openChooser();
        QCOMPARE(tickedRows(chooser), QStringList());
        c.tickRow(chooser, u"中一班"_s);
        tap(chooser->button(2));
        QTRY_VERIFY(!c.screen->chooser());
        QCOMPARE(c.screen->shownClassNames(), QStringList{u"中一班"_s});
        c.write(u"标题"_s, u"正文"_s);
        c.send();
        QCOMPARE(readPackage(*c.f.server.last(kSend)).json.value(u"classIdList"_s).toString(), u"203"_s);
    }

    // A tap on the picture strip closes the keyboard of the title and of
    // the body.
    void closesTheKeyboardOnThePictureStrip()
    {
        NoticeComposer c;
        QWidget *strip = c.screen->NAdPicScroller()->viewport();
        for (QWidget *input :
             {static_cast<QWidget *>(c.screen->NAdTitle()), static_cast<QWidget *>(c.screen->NAdBody())}) {
            input->setFocus();
            QTRY_VERIFY(Keyboard::shared().isVisible());
            tap(strip, QPoint(strip->width() - 5, strip->height() / 2));
            QTRY_VERIFY(!Keyboard::shared().isVisible());
            QVERIFY(!input->hasFocus());
        }
    }

    // The picture strip lies whole on the screen under the body, its add
    // button and picked pictures drawn whole; at a phone's size it
    // keeps its place 88 points above the bottom.
    void keepsThePictureStripOnTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("pad");
        QTest::addColumn<int>("lift"); // the strip's top above the screen's bottom; 0: any
        QTest::newRow("small phone") << QSize(320, 568) << false << 88;
        QTest::newRow("phone") << QSize(360, 640) << false << 88;
        QTest::newRow("pad") << QSize(768, 1024) << true << 0;
    }
    void keepsThePictureStripOnTheScreen()
    {
        QFETCH(QSize, size);
        QFETCH(bool, pad);
        QFETCH(int, lift);
        NoticeComposer c(u"201"_s, size, pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone);
        c.pick(2);
        PictureStrip *strip = c.screen->NAdPicScroller();
        QWidget *window = c.screen->window();
        const QRect stripRect(strip->mapTo(window, QPoint(0, 0)), strip->size());
        QVERIFY2(window->rect().contains(stripRect),
                 qPrintable(u"strip ends at %1 of %2"_s.arg(stripRect.bottom()).arg(window->height())));
        QVERIFY(c.screen->NAdBody()->geometry().bottom() < strip->geometry().top());
        if (lift > 0)
            QCOMPARE(c.screen->height() - strip->y(), lift);
        QList<QWidget *> tiles{strip->addButton()};
        for (QWidget *tile : strip->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (tile != strip->addButton() && tile->isVisible())
                tiles << tile;
        QCOMPARE(tiles.size(), 3);
        for (QWidget *tile : tiles) // drawn whole, not cut by the window's edge
            QCOMPARE(screen_test::drawnAt(window, tile).size(), tile->size());
    }

    void stripsFollowTheMouse_data()
    {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<bool>("drag"); // else a wheel turn
        QTest::newRow("pictures, wheel") << u"NAdPicScroller"_s << false;
        QTest::newRow("pictures, drag") << u"NAdPicScroller"_s << true;
        QTest::newRow("classes, wheel") << u"ClassScroller"_s << false;
        QTest::newRow("classes, drag") << u"ClassScroller"_s << true;
    }

    // The picture strip and the class strip scroll only sideways: a wheel
    // turn over them or a drag brings what lies to the right into view. A
    // drag that starts on a thumbnail does not tap it.
    void stripsFollowTheMouse()
    {
        QFETCH(QString, strip);
        QFETCH(bool, drag);
        NoticeComposer c(u"所有班级"_s);
        c.pick(6);
        auto *area = c.screen->findChild<QAbstractScrollArea *>(strip);
        QVERIFY(area);
        QWidget *view = area->viewport();
        const QImage before = view->grab().toImage();
        const QPoint from(view->width() / 4, view->height() / 2);
        if (drag)
            screen_test::dragAcross(view, from, from - QPoint(100, 0));
        else
            screen_test::wheelAt(view, from, QPoint(0, -120));
        QVERIFY(area->horizontalScrollBar()->value() > 0);
        QVERIFY(view->grab().toImage() != before);
        QVERIFY(!ActionSheet::findOpen(u"您要删除该图片？"_s));
    }

    // A long body lifts the screen while she types. One tap on a thumbnail
    // then both closes the keyboard (the screen comes back down) and asks
    // whether to remove that picture.
    void oneTapWhileTypingReachesAThumbnail()
    {
        NoticeComposer c;
        c.pick(2);
        const QList<QImage> pictures = c.screen->NAdPicArr();
        const int restY = c.screen->y();
        c.screen->NAdBody()->setFocus();
        typeText(c.screen->NAdBody(), QString(300, u'字'));
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QVERIFY(c.screen->y() < restY);

        QPushButton *second = c.screen->NAdPicScroller()->thumbnails().at(1);
        screen_test::tapAt(second, second->rect().center());
        QTRY_VERIFY(ActionSheet::findOpen(u"您要删除该图片？"_s));
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QCOMPARE(c.screen->y(), restY);
        ActionSheet::findOpen(u"您要删除该图片？"_s)->clickButton(u"删除"_s);
        QCOMPARE(c.screen->NAdPicArr(), QList<QImage>{pictures.first()});
        QCOMPARE(c.screen->NAdBody()->toPlainText(), QString(300, u'字'));
    }

    // A long body lifts the screen while she types. One tap on the add
    // button opens the picker and ends the typing for good: back from it,
    // with the photo added or refused by "最大只能选6张" (whose OK she taps),
    // the keyboard is down, the screen back at its place, the body kept, and
    // no key goes into it.
    void addingPhotosWhileTypingEndsTheTyping_data()
    {
        QTest::addColumn<int>("chosen"); // photos in the strip before
        QTest::newRow("photo added") << 0;
        QTest::newRow("seventh photo refused") << 6;
    }
    void addingPhotosWhileTypingEndsTheTyping()
    {
        QFETCH(int, chosen);
        NoticeComposer c;
        if (chosen > 0)
            c.pick(chosen);
        const int restY = c.screen->y();
        const QString body(300, u'字');
        c.screen->NAdBody()->setFocus();
        typeText(c.screen->NAdBody(), body);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QVERIFY(c.screen->y() < restY);

        c.pick(1);
        QTRY_VERIFY(!c.screen->picker() || !c.screen->picker()->isVisible());
        if (chosen == 6)
            tapAlertButton(u"最大只能选6张"_s, u"OK"_s);
        QCoreApplication::sendPostedEvents(); // what the focus changes set off has run
        QVERIFY(!c.screen->NAdBody()->hasFocus());
        QVERIFY(!Keyboard::shared().isVisible());
        QTRY_VERIFY(!Keyboard::shared().panel()->isVisible());
        QCOMPARE(c.screen->y(), restY);
        QCOMPARE(c.screen->NAdPicArr().size(), std::min(chosen + 1, 6));
        QTest::keyClick(c.f.window->windowHandle(), 'Q');
        QCOMPARE(c.screen->NAdBody()->toPlainText(), body);
        QCOMPARE(c.screen->NAdSaveContent(), std::optional<QString>(body));
    }

    // Whatever she types into the body, line after line with Return or one
    // paragraph that wraps, the line she types stays in sight: after each
    // line the caret lies between the navigation bar and the keyboard with
    // its bar.
    void bodyKeepsTheCaretAboveTheKeyboard_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("pad");
        QTest::addColumn<QString>("line"); // typed each time, %1 its number
        QTest::addColumn<bool>("breaks");  // Return before each line after the first
        QTest::addColumn<int>("lines");
        const QString sentence = u"Line %1: the children visit the park on Friday morning. "_s;
        QTest::newRow("phone, line breaks") << QSize(360, 640) << false << u"line %1"_s << true << 15;
        QTest::newRow("pad, line breaks") << QSize(768, 1024) << true << u"line %1"_s << true << 30;
        QTest::newRow("phone, wrapping") << QSize(360, 640) << false << sentence << false << 15;
        QTest::newRow("pad, wrapping") << QSize(768, 1024) << true << sentence.repeated(2) << false << 30;
    }
    void bodyKeepsTheCaretAboveTheKeyboard()
    {
        QFETCH(QSize, size);
        QFETCH(bool, pad);
        QFETCH(QString, line);
        QFETCH(bool, breaks);
        QFETCH(int, lines);
        NoticeComposer c(u"201"_s, size, pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone);
        ComposerTextView *body = c.screen->NAdBody();
        QWidget *window = c.screen->window();
        const int restY = c.screen->y();
        screen_test::tapAt(body, QPoint(20, 10));
        QTRY_VERIFY(Keyboard::shared().isVisible());
        const int barBottom = c.screen->parentWidget()->mapTo(window, QPoint(0, 0)).y();
        const auto caret = [&] {
            const QRect at = body->cursorRect();
            return QRect(body->viewport()->mapTo(window, at.topLeft()), at.size());
        };
        for (int i = 1; i <= lines; ++i) {
            if (breaks && i > 1)
                QTest::keyClick(body, Qt::Key_Return);
            typeText(body, line.arg(i));
            QTRY_VERIFY2(caret().top() >= barBottom && caret().bottom() < Keyboard::shared().frame().top(),
                         qPrintable(u"line %1: caret %2..%3, bar's bottom %4, keyboard's top %5"_s.arg(i)
                                        .arg(caret().top())
                                        .arg(caret().bottom())
                                        .arg(barBottom)
                                        .arg(Keyboard::shared().frame().top())));
        }
        QVERIFY(c.screen->y() < restY); // the text reached below the keyboard's top

        // Back to the first line: it shows again.
        QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
        QTRY_VERIFY(caret().top() >= barBottom && caret().bottom() < Keyboard::shared().frame().top());
    }

    void allClassesAsTheSelectedClass()
    {
        NoticeComposer c(AddNotiViewController::allClasses());
        QCOMPARE(c.screen->NAdClassIdList(), u"201,202,203"_s);
        QCOMPARE(c.screen->shownClassNames().size(), 3);
    }

    // A 129th unit is refused; what she typed is never erased by the focus.
    void limitsTheTitle()
    {
        NoticeComposer c;
        QLineEdit *title = c.screen->NAdTitle();
        title->setFocus();
        typeText(title, QString(127, u'题'));
        typeText(title, u"ab"_s);
        QCOMPARE(title->text(), QString(127, u'题') + u"a"_s);
        title->setCursorPosition(10);
        typeText(title, u"c"_s);
        QCOMPARE(title->text().size(), 128);
        c.screen->NAdBody()->setFocus();
        QCOMPARE(c.screen->NAdSaveTitle(), title->text());
        // Her title stays when the field gets the focus back: after another
        // window or an alert, and when she taps into it again.
        const QString typed = title->text();
        title->setFocus(Qt::ActiveWindowFocusReason);
        QCOMPARE(title->text(), typed);
        c.screen->NAdBody()->setFocus();
        QTest::mouseClick(title, Qt::LeftButton);
        QTRY_VERIFY(title->hasFocus());
        QCOMPARE(title->text(), typed);
    }

    // Title, a body "x", line break, "a<b" and two photos: one upload of
    // "/<today>.zip" with "noti.json", "0.png", "1.png"; the body arrives as
    // "x<br>a&lt;b". A seventh photo is refused. "0" closes the composer.
    void sendsANotice()
    {
        NoticeComposer c;
        c.f.server.route(kSend, Action::heldUntil(u"sent"_s, Action::json(QJsonObject{{u"errorCode"_s, 0}})));
        c.write(u"<b>放假</b>"_s, u"x\na<b"_s);
        QCOMPARE(c.screen->NAdSaveContent(), std::optional<QString>(u"x<br>a&lt;b"_s));
        c.pick(4);
        c.pick(3);
        QCOMPARE(c.screen->NAdPicArr().size(), 6);
        QCOMPARE(openAlertMessages(), QStringList{u"最大只能选6张"_s});
        AlertView::openAlerts().first()->clickButton(u"OK"_s);
        for (int i = 0; i < 4; ++i) {
            tap(c.screen->NAdPicScroller()->thumbnails().at(0));
            ActionSheet::findOpen(u"您要删除该图片？"_s)->clickButton(u"删除"_s);
        }
        QCOMPARE(c.screen->NAdPicArr().size(), 2);

        HudLog hud;
        c.release();
        QTRY_COMPARE(hud.texts().value(1), u"正在发布"_s);
        QCOMPARE(hud.texts().value(0), u"正在打包"_s);
        QVERIFY(!c.screen->FaBuBtn()->isEnabled());
        QVERIFY(!c.screen->isUserInteractionEnabled());
        c.f.server.release(u"sent"_s);
        QTRY_VERIFY(!c.isOpen());

        const auto request = *c.f.server.last(kSend);
        QCOMPARE(request.path, u"/velmora/mobile/TeacherCommon.action"_s);
        QCOMPARE(request.rawQuery, u"sendNotification&tokenId=tok-7f3a&useUploadFile=1"_s);
        const Package p = readPackage(request);
        QCOMPARE(p.partName, u"uploadFile"_s);
        QCOMPARE(p.fileName, u"/"_s + today() + u".zip"_s);
        QCOMPARE(p.entries, (QStringList{u"noti.json"_s, u"0.png"_s, u"1.png"_s}));
        QCOMPARE(p.json, (QVariantMap{{u"classIdList"_s, u"201"_s},
                                      {u"title"_s, u"<b>放假</b>"_s},
                                      {u"content"_s, u"x<br>a&lt;b"_s},
                                      {u"imageSize"_s, u"2"_s}}));
    }

    // The photos keep the order they were ticked in, also when one ticked
    // later would load faster: ticked 6, 3 and 1, with 3 gone before it is
    // read, the strip shows 6 then 1 and the notice carries them so.
    void keepsThePhotosInTheOrderTicked()
    {
        NoticeComposer c;
        c.f.server.route(kSend, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        LatestFirstWorker worker;
        c.write(u"春游"_s, u"带水壶"_s);
        tickPhotos(c.screen->NAdPicScroller()->addButton(), [&c] { return c.screen->picker(); },
                   {u"IMG_0005.png"_s, u"IMG_0002.png"_s, u"IMG_0000.png"_s});
        tapDone(c.screen->picker());
        QVERIFY(QFile::remove(AppSettings::instance().photosDir + u"/IMG_0002.png"_s));
        worker.finishUntil([&c] { return c.screen->NAdPicArr().size() == 2; });

        const QList<QColor> shown = shownColours(c.screen->NAdPicScroller());
        QCOMPARE(shown.size(), 2);
        QVERIFY2(near(shown.at(0), photoColor(5)) && near(shown.at(1), photoColor(0)),
                 qPrintable(shown.at(0).name() + u' ' + shown.at(1).name()));

        c.send();
        const Package p = readPackage(*c.f.server.last(kSend));
        QCOMPARE(p.entries, (QStringList{u"noti.json"_s, u"0.png"_s, u"1.png"_s}));
        QCOMPARE(p.pictures.at(0).width(), 45);
        QCOMPARE(p.pictures.at(1).width(), 40);
    }

    // Anything but "0" keeps the composer with everything and "发布" on; the
    // next "发布" sends again.
    void keepsEverythingUnlessZero_data()
    {
        QTest::addColumn<Action>("reply");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("10001") << Action::json(QJsonObject{{u"errorCode"_s, u"10001"_s}})
                               << QStringList{u"服务器异常"_s, u"失败"_s};
        QTest::newRow("number 0") << Action::json(QJsonObject{{u"errorCode"_s, 7}}) << QStringList{};
        QTest::newRow("no code") << Action::json(QByteArray("{}")) << QStringList{};
        QTest::newRow("HTTP 500") << Action::status(500) << QStringList{u"*"_s};
    }
    void keepsEverythingUnlessZero()
    {
        QFETCH(Action, reply);
        QFETCH(QStringList, shown);
        NoticeComposer c;
        c.f.server.routeSequence(kSend, {reply, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})});
        c.write(u"标题"_s, u"正文"_s);
        c.pick(1);
        HudLog hud;
        c.send();
        QVERIFY(c.isOpen());
        QVERIFY(c.screen->FaBuBtn()->isEnabled());
        if (shown == QStringList{u"*"_s}) // a transport failure shows its description
            QVERIFY(hud.texts().size() == 3 && !hud.texts().at(2).isEmpty());
        else
            QCOMPARE(hud.texts().mid(2), shown);
        QCOMPARE(c.screen->NAdTitle()->text(), u"标题"_s);
        QCOMPARE(c.screen->NAdBody()->toPlainText(), u"正文"_s);
        QCOMPARE(c.screen->NAdPicArr().size(), 1);

        c.send();
        QTRY_VERIFY(!c.isOpen());
        QCOMPARE(readPackage(*c.f.server.last(kSend)).entries, (QStringList{u"noti.json"_s, u"0.png"_s}));
    }

    // An unwritable staging folder sends nothing ("发布失败"); a dropped
    // connection keeps everything; both leave "发布" on.
    void sendsNothingWithoutAPackageOrServer()
    {
        NoticeComposer c;
        c.write(u"标题"_s, u"正文"_s);
        const QString root = StringHelper::GetClassNotiNews();
        QVERIFY(QDir().mkpath(QFileInfo(root).path()));
        QDir(root).removeRecursively();
        QFile blocker(root);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HudLog hud;
        c.release();
        QTRY_COMPARE(hud.texts().value(1), u"发布失败"_s);
        QTRY_VERIFY(c.screen->FaBuBtn()->isEnabled());
        QCOMPARE(c.f.server.count(kSend), 0);
        QVERIFY(c.screen->isUserInteractionEnabled());

        QVERIFY(QFile::remove(root));
        AppSettings::instance().server = u"http://127.0.0.1:1"_s;
        c.release();
        QTRY_COMPARE(Lifetime::holds(c.screen), 0);
        QTRY_VERIFY(c.screen->FaBuBtn()->isEnabled());
        AppSettings::instance().server = c.f.server.baseUrl();
        QVERIFY(c.isOpen());
        QCOMPARE(c.screen->NAdTitle()->text(), u"标题"_s);
    }
};

QTEST_MAIN(TestAddNoti)
#include "tst_addnoti.moc"
