// The class-circle composer as the teacher uses it: from the feed's right
// button, typing, choosing photos, sending, and every kind of reply.
#include "ComposerFixture.h"

#include "communication/ui/ComposerTextView.h"
#include "communication/ui/PictureStrip.h"
#include "communication/ui/ReleaseNewTitleViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/Keyboard.h"

#include "core/StringHelper.h"

#include <QLabel>
#include <QStyleHints>

Q_DECLARE_METATYPE(TestServer::Action)

using namespace composer_test;
using namespace Qt::StringLiterals;

namespace {

const QString kSend = u"Common.action?sendClassSnsMessage"_s;

struct Composer
{
    Fixture f;
    QPointer<ReleaseNewTitleViewController> screen;

    // 320 × 568 by default: a phone whose keyboard covers the picture strip.
    explicit Composer(QSize size = QSize(320, 568)) : f(size)
    {
        makePhotos(f.home.path(), 10);
        f.server.route(kFeed, f.emptyPage());
        f.open(0);
        tap(qobject_cast<QPushButton *>(f.screen->navigationItem()->rightBarButton()));
        screen = qobject_cast<ReleaseNewTitleViewController *>(f.nav->topViewController());
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
    }
    ~Composer()
    {
        for (ActionSheet *sheet : ActionSheet::openSheets())
            sheet->dismiss();
        if (screen)
            QTRY_COMPARE(Lifetime::holds(screen), 0);
    }

    void type(const QString &text)
    {
        screen->InPutWords()->setFocus();
        typeText(screen->InPutWords(), text);
    }
    void pick(int count)
    {
        const int before = int(screen->AdMesPicArr().size());
        const int alerts = int(AlertView::openAlerts().size());
        pickPhotos(
            screen->AdPicButton(), [this] { return screen->picker(); }, count);
        QTRY_COMPARE(screen->AdMesPicArr().size() + AlertView::openAlerts().size(), before + alerts + count);
    }
    void release() { tap(screen->releaseButton()); }
    // Sends and waits until the reply has been handled.
    void send()
    {
        const int before = f.server.count(kSend);
        release();
        QTRY_COMPARE(f.server.count(kSend), before + 1);
        QTRY_VERIFY(!screen || !screen->isSending());
        QTRY_COMPARE(Lifetime::holds(screen), 0);
    }
    bool isOpen() const { return screen && f.nav->topViewController() == screen.data(); }
};

} // namespace

class TestReleaseNewTitle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensEmpty()
    {
        Composer c;
        QCOMPARE(c.screen->navigationItem()->title(), u"发布新主题"_s);
        QCOMPARE(c.screen->AdMesType(), 0);
        QVERIFY(c.screen->typeButton(0)->isChecked());
        QVERIFY(!c.screen->typeButton(1)->isChecked());
        QVERIFY(c.screen->placeholder()->isVisible());
        QCOMPARE(c.screen->AdPicButton()->x(), 0);
        // "发布" is drawn light yellow on the red bar, not black.
        const QImage publish = screen_test::drawnRightButton(c.f.nav);
        QVERIFY(screen_test::pixelsNear(publish, QColor(255, 240, 151)) >= 15);
        QCOMPARE(screen_test::pixelsNear(publish, Qt::black, 90), 0);

        // Nothing typed: an alert, no overlay, nothing sent, still usable.
        c.release();
        QCOMPARE(openAlertMessages(), QStringList{u"内容不能为空"_s});
        QVERIFY(!ProgressHUD::shared().isVisible());
        QVERIFY(c.screen->isUserInteractionEnabled());
        QCOMPARE(c.f.server.count(kSend), 0);
    }

    // The feed's + tapped twice: the second tap lands on 发布 of the
    // composer that the first one brought. The composer waits, empty, with
    // no 内容不能为空.
    void doubleTapOnPlusOpensTheComposerOnly_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("60 ms apart") << 60;
        QTest::newRow("250 ms apart") << 250;
    }
    void doubleTapOnPlusOpensTheComposerOnly()
    {
        QFETCH(int, gap);
        Fixture f;
        f.server.route(kFeed, f.emptyPage());
        f.open(0);
        QWidget *window = f.window.get();
        QWidget *plus = f.screen->navigationItem()->rightBarButton();
        const QPoint point = plus->mapTo(window, plus->rect().center());
        screen_test::quickTaps(window, {point, point}, gap);

        auto *composer = qobject_cast<ReleaseNewTitleViewController *>(f.nav->topViewController());
        QVERIFY(composer);
        QCOMPARE(f.stackTitles(), (QStringList{u"home"_s, u"班级圈"_s, u"发布新主题"_s}));
        QVERIFY(AlertView::openAlerts().isEmpty());
        QVERIFY(screen_test::landsOn(window, point, composer->releaseButton()));
        QVERIFY(composer->isUserInteractionEnabled());
        QCOMPARE(f.server.count(kSend), 0);
    }

    // 发布 with a text, tapped twice: the post goes and the composer closes;
    // the second tap lands where the feed shows its +. She is left on the
    // feed, one post sent, with no new, empty composer, also when the answer
    // comes late and she taps just after it came. A tap once she has seen
    // the feed opens a new composer.
    void doubleTapOnPublishSendsOnceAndLeavesHerOnTheFeed_data()
    {
        QTest::addColumn<int>("late"); // how long the answer takes
        QTest::addColumn<int>("gap");  // from her release to the second press, after the answer
        QTest::newRow("80 ms apart") << 0 << 80;
        QTest::newRow("250 ms apart") << 0 << 250;
        QTest::newRow("250 ms after an answer 1.5 s late") << 1500 << 250;
    }
    void doubleTapOnPublishSendsOnceAndLeavesHerOnTheFeed()
    {
        QFETCH(int, late);
        QFETCH(int, gap);
        Composer c;
        c.f.server.route(kSend, Action::delayed(late, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})));
        c.type(u"春游"_s);
        QWidget *window = c.f.window.get();
        // At the right end of 发布, where the feed shows its +.
        QWidget *publish = c.screen->releaseButton();
        const QPoint point = publish->mapTo(window, QPoint(publish->width() - 10, publish->height() / 2));
        const int release = screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 1);
        // However long the post takes, her second tap is handled once the
        // composer has closed, stamped `gap` ms after the first, or after
        // the answer came (no sooner than `late` after her release).
        QTRY_VERIFY(!c.isOpen());
        QVERIFY(screen_test::landsOn(window, point, c.f.screen->navigationItem()->rightBarButton()));
        screen_test::stampedTap(window, point, release + late + gap);

        QCOMPARE(c.f.nav->topViewController(), c.f.screen.data());
        QCOMPARE(c.f.nav->viewControllers().size(), 2);
        QTRY_COMPARE(Lifetime::holds(c.screen), 0);
        c.f.settle();
        QCOMPARE(c.f.server.count(kSend), 1);
        QCOMPARE(readPackage(*c.f.server.last(kSend)).json.value(u"content"_s).toString(), u"春游"_s);

        screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 1);
        auto *again = qobject_cast<ReleaseNewTitleViewController *>(c.f.nav->topViewController());
        QVERIFY(again && again != c.screen);
    }

    // "食谱", a text and two photos go as one upload of "/2.zip" holding
    // exactly "msg.json", "0.png", "1.png". While it runs the content is
    // locked, the overlay says "发布中..." and a second "发布" sends nothing.
    // "0" closes the composer and the feed loads page 0 again.
    void sendsARecipeWithTwoPhotos()
    {
        Composer c;
        c.f.server.route(kSend, Action::heldUntil(u"sent"_s, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})));
        HudLog hud;
        tap(c.screen->typeButton(2));
        QCOMPARE(c.screen->AdMesType(), 2);
        QVERIFY(!c.screen->typeButton(0)->isChecked());
        c.type(u"今天吃饺子 \"好\""_s);
        QVERIFY(!c.screen->placeholder()->isVisible());
        c.pick(2);
        QCOMPARE(c.screen->PicScroller()->thumbnails().size(), 2);
        QCOMPARE(c.screen->AdPicButton()->x(), 2 * (c.screen->width() / 5 + 20));

        const int feedBefore = c.f.server.count(kFeed);
        c.release();
        QTRY_COMPARE(hud.texts().value(1), u"发布中..."_s);
        QCOMPARE(hud.texts().value(0), u"正在组织信息"_s);
        QVERIFY(!c.screen->isUserInteractionEnabled());
        c.release(); // ignored while the send runs
        c.f.server.release(u"sent"_s);
        QTRY_VERIFY(!c.isOpen());
        QCOMPARE(c.f.server.count(kSend), 1);
        QTRY_COMPARE(c.f.server.count(kFeed), feedBefore + 1);

        const auto request = *c.f.server.last(kSend);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, u"/velmora/mobile/Common.action"_s);
        QCOMPARE(request.rawQuery, u"sendClassSnsMessage&tokenId=tok-7f3a&useUploadFile=1"_s);
        QVERIFY(request.form.isEmpty());
        const Package p = readPackage(request);
        QCOMPARE(p.partName, u"uploadFile"_s);
        QCOMPARE(p.fileName, u"/2.zip"_s);
        QCOMPARE(p.contentType, u"application/zip"_s);
        QCOMPARE(p.entries, (QStringList{u"msg.json"_s, u"0.png"_s, u"1.png"_s}));
        QCOMPARE(p.json, (QVariantMap{{u"classId"_s, u"201"_s},
                                      {u"type"_s, u"2"_s},
                                      {u"content"_s, u"今天吃饺子 \"好\""_s},
                                      {u"imageSize"_s, u"2"_s}}));
        QVERIFY(!p.pictures.at(0).isNull() && !p.pictures.at(1).isNull());
    }

    // At most 140 UTF-16 units; a line break closes the keyboard and never
    // enters the text.
    void refusesTheLimitAndLineBreaks()
    {
        Composer c;
        c.type(QString(139, u'字'));
        typeText(c.screen->InPutWords(), u"ab"_s);
        QCOMPARE(c.screen->InPutWords()->toPlainText(), QString(139, u'字') + u"a"_s);
        QVERIFY(c.screen->InPutWords()->hasFocus());
        QTest::keyClick(c.screen->InPutWords(), Qt::Key_Backspace);
        QTest::keyClick(c.screen->InPutWords(), Qt::Key_Return);
        QCOMPARE(c.screen->InPutWords()->toPlainText(), QString(139, u'字'));
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QVERIFY(!c.screen->InPutWords()->hasFocus());
        QCOMPARE(c.screen->AdMesContent(), std::optional<QString>(QString(139, u'字')));
    }

    // Five photos, then six more: four are added and "最大只能选9张" shows
    // twice. Removing the middle one of three closes the gap.
    void limitsAndRemovesPhotos()
    {
        Composer c;
        c.pick(5);
        c.pick(6);
        QCOMPARE(c.screen->AdMesPicArr().size(), 9);
        QCOMPARE(openAlertMessages(), (QStringList{u"最大只能选9张"_s, u"最大只能选9张"_s}));
        for (AlertView *alert : AlertView::openAlerts())
            alert->clickButton(u"OK"_s);
        // The last thumbnail and the add button can be scrolled into view.
        QVERIFY(c.screen->PicScroller()->contentWidth() >= c.screen->AdPicButton()->geometry().right());

        const QList<QImage> before = c.screen->AdMesPicArr();
        tap(c.screen->PicScroller()->thumbnails().at(1));
        ActionSheet *sheet = ActionSheet::findOpen(u"您要删除该图片？"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitles(), (QStringList{u"删除"_s, u"Cancel"_s}));
        sheet->clickButton(u"删除"_s);
        QCOMPARE(c.screen->AdMesPicArr().size(), 8);
        QCOMPARE(c.screen->AdMesPicArr().at(1), before.at(2));
        QCOMPARE(c.screen->PicScroller()->thumbnails().size(), 8);
    }

    // The photos keep the order they were ticked in, also when one ticked
    // later would load faster: ticked 6, 3 and 1, with 3 gone before it is
    // read, the strip shows 6 then 1 and the post carries them so.
    void keepsThePhotosInTheOrderTicked()
    {
        Composer c;
        c.f.server.route(kSend, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        LatestFirstWorker worker;
        c.type(u"看看照片"_s);
        tickPhotos(c.screen->AdPicButton(), [&c] { return c.screen->picker(); },
                   {u"IMG_0005.png"_s, u"IMG_0002.png"_s, u"IMG_0000.png"_s});
        tapDone(c.screen->picker());
        QVERIFY(QFile::remove(AppSettings::instance().photosDir + u"/IMG_0002.png"_s));
        worker.finishUntil([&c] { return c.screen->AdMesPicArr().size() == 2; });

        const QList<QColor> shown = shownColours(c.screen->PicScroller());
        QCOMPARE(shown.size(), 2);
        QVERIFY2(near(shown.at(0), photoColor(5)) && near(shown.at(1), photoColor(0)),
                 qPrintable(shown.at(0).name() + u' ' + shown.at(1).name()));

        c.send();
        const Package p = readPackage(*c.f.server.last(kSend));
        QCOMPARE(p.entries, (QStringList{u"msg.json"_s, u"0.png"_s, u"1.png"_s}));
        QCOMPARE(p.pictures.at(0).width(), 45);
        QCOMPARE(p.pictures.at(1).width(), 40);
    }

    // Her photos come in one by one after the picker has gone. The second,
    // which comes while she chooses the type, puts its thumbnail where the
    // add button was: a tap there right after reaches nothing; once she has
    // seen it, it asks to delete that photo.
    void aPhotoThatComesInTakesNoTapBeforeSeen_data()
    {
        QTest::addColumn<int>("first");  // her tap, ms after the photo came in; -1: once she has seen it
        QTest::addColumn<int>("second"); // a second tap, ms after the first one's release; 0: none
        QTest::addColumn<bool>("asks");  // to delete the photo that came in
        QTest::newRow("150 ms") << 150 << 0 << false;
        QTest::newRow("once seen") << -1 << 0 << true;
        QTest::newRow("twice, 60 ms apart") << 150 << 60 << false;
        // The second tap comes 440 ms after the photo: she has seen it.
        QTest::newRow("twice, 250 ms apart") << 150 << 250 << true;
    }
    void aPhotoThatComesInTakesNoTapBeforeSeen()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, asks);
        Composer c;
        LatestFirstWorker worker;
        PictureStrip *strip = c.screen->PicScroller();
        pickPhotos(
            c.screen->AdPicButton(), [&c] { return c.screen->picker(); }, 2);
        worker.finishOne();
        QTRY_COMPARE(strip->thumbnails().size(), 1);
        QWidget *window = c.f.window.get();
        const QPoint add = c.screen->AdPicButton()->mapTo(window, c.screen->AdPicButton()->rect().center());
        // She picks 课程表 while the second photo loads.
        screen_test::tapAt(c.screen->typeButton(1), c.screen->typeButton(1)->rect().center());
        worker.finishOne();
        QTRY_COMPARE(strip->thumbnails().size(), 2);
        QVERIFY(screen_test::landsOn(window, add, strip->thumbnails().at(1)));
        const InputGate::Hold came = screen_test::lastHold();
        QVERIFY2(came.what.contains(u"PicScroller"_s), qPrintable(came.what));

        if (first < 0)
            first = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        const int release = screen_test::stampedTap(window, add, int(came.from) + first);
        if (second > 0)
            screen_test::stampedTap(window, add, release + second);
        ActionSheet *sheet = ActionSheet::findOpen(u"您要删除该图片？"_s);
        QCOMPARE(bool(sheet), asks);
        if (sheet)
            QCOMPARE(sheet->tag(), 1);
        QVERIFY(!c.screen->picker() || !c.screen->picker()->isVisible());
        QCOMPARE(c.screen->AdMesPicArr().size(), 2);
    }

    // She presses her first photo's thumbnail while the second comes in:
    // her release asks to delete the first, and the strip shows the second
    // once her finger is off it.
    void aPressedThumbnailStaysHersWhileAPhotoComesIn()
    {
        Composer c;
        LatestFirstWorker worker;
        PictureStrip *strip = c.screen->PicScroller();
        pickPhotos(
            c.screen->AdPicButton(), [&c] { return c.screen->picker(); }, 2);
        worker.finishOne();
        QTRY_COMPARE(strip->thumbnails().size(), 1);
        QWidget *window = c.f.window.get();
        QPushButton *thumbnail = strip->thumbnails().at(0);
        bool loaded = false;
        screen_test::holdUntil(window, thumbnail->mapTo(window, thumbnail->rect().center()),
                               QTest::lastMouseTimestamp + 1, [&] {
                                   // Once her finger rests on the strip.
                                   if (!loaded && InputGate::isHeldStill(strip)) {
                                       loaded = true;
                                       worker.finishOne();
                                   }
                                   return c.screen->AdMesPicArr().size() == 2;
                               });
        ActionSheet *sheet = ActionSheet::findOpen(u"您要删除该图片？"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->tag(), 0);
        QTRY_COMPARE(strip->thumbnails().size(), 2);
        sheet->clickButton(u"删除"_s);
        QCOMPARE(c.screen->AdMesPicArr().size(), 1);
        QCOMPARE(strip->thumbnails().size(), 1);
    }

    // Replies that refuse the post keep the composer with its type, text and
    // photos and "发布" working; the next "发布" sends the same package.
    void keepsEverythingWhenRefused_data()
    {
        QTest::addColumn<Action>("reply");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("10001") << Action::json(QJsonObject{{u"errorCode"_s, u"10001"_s}})
                               << QStringList{u"服务器异常"_s, u"发布失败"_s};
        QTest::newRow("other code") << Action::json(QJsonObject{{u"errorCode"_s, 3}}) << QStringList{u"发布失败"_s};
        QTest::newRow("not JSON") << Action::json(QByteArray("<html>oops</html>"), "text/html")
                                  << QStringList{u"发布失败"_s};
        QTest::newRow("HTTP 500") << Action::status(500, "{}", "application/json") << QStringList{};
    }
    void keepsEverythingWhenRefused()
    {
        QFETCH(Action, reply);
        QFETCH(QStringList, shown);
        Composer c;
        c.f.server.routeSequence(kSend, {reply, Action::json(QByteArray("{}"))});
        tap(c.screen->typeButton(1));
        c.type(u"课程表"_s);
        c.pick(1);
        HudLog hud;
        c.send();
        QVERIFY(c.isOpen());
        QVERIFY(c.screen->isUserInteractionEnabled());
        QCOMPARE(hud.texts().mid(2, shown.size()), shown);
        if (shown.isEmpty()) // a transport failure shows its description
            QVERIFY(hud.texts().size() >= 3 && !hud.texts().at(2).isEmpty());
        QCOMPARE(c.screen->AdMesType(), 1);
        QCOMPARE(c.screen->InPutWords()->toPlainText(), u"课程表"_s);
        QCOMPARE(c.screen->AdMesPicArr().size(), 1);

        const Package first = readPackage(*c.f.server.last(kSend));
        c.send(); // "{}": no code counts as success
        QTRY_VERIFY(!c.isOpen());
        const Package second = readPackage(*c.f.server.last(kSend));
        QCOMPARE(second.fileName, u"/1.zip"_s);
        QCOMPARE(second.entries, first.entries);
        QCOMPARE(second.json, first.json);
    }

    // A tap on a type button or on the picture strip closes the keyboard
    // (and still does what it does there).
    void closesTheKeyboardOnItsControls()
    {
        Composer c(QSize(360, 640));
        c.type(u"今天"_s);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        tap(c.screen->typeButton(2));
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QCOMPARE(c.screen->AdMesType(), 2);

        c.screen->InPutWords()->setFocus();
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QWidget *strip = c.screen->PicScroller()->viewport();
        tap(strip, QPoint(strip->width() - 5, strip->height() / 2));
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QCOMPARE(c.screen->InPutWords()->toPlainText(), u"今天"_s);
    }

    // While she types (on a phone where the strip stays above the keyboard),
    // one tap on the add button opens the picker, and the typing ends there
    // for good. Back from the picker, with the photos added below the text
    // or refused by "最大只能选9张" (whose OK she taps), the keyboard is down,
    // the screen where it was, the text kept, and no key goes into it.
    void addingPhotosWhileTypingEndsTheTyping_data()
    {
        QTest::addColumn<int>("chosen"); // photos in the strip before
        QTest::newRow("photo added") << 0;
        QTest::newRow("tenth photo refused") << 9;
    }
    void addingPhotosWhileTypingEndsTheTyping()
    {
        QFETCH(int, chosen);
        Composer c(QSize(360, 640));
        if (chosen > 0)
            c.pick(chosen);
        const QPoint rest = c.screen->mapTo(c.f.window.get(), QPoint(0, 0));
        c.type(u"hello"_s);
        QTRY_VERIFY(Keyboard::shared().isVisible());

        c.pick(1);
        QTRY_VERIFY(!c.screen->picker() || !c.screen->picker()->isVisible());
        if (chosen == 9)
            tapAlertButton(u"最大只能选9张"_s, u"OK"_s);
        QCoreApplication::sendPostedEvents(); // what the focus changes set off has run
        QVERIFY(!c.screen->InPutWords()->hasFocus());
        QVERIFY(!Keyboard::shared().isVisible());
        QTRY_VERIFY(!Keyboard::shared().panel()->isVisible());
        QCOMPARE(c.screen->mapTo(c.f.window.get(), QPoint(0, 0)), rest);
        QCOMPARE(c.screen->AdMesPicArr().size(), std::min(chosen + 1, 9));
        QVERIFY(c.screen->PicScroller()->isVisible());
        QTest::keyClick(c.f.window->windowHandle(), 'Q');
        QCOMPARE(c.screen->InPutWords()->toPlainText(), u"hello"_s);
        QCOMPARE(c.screen->AdMesContent(), std::optional<QString>(u"hello"_s));
    }

    // "发布" while she types, the text emptied: while "内容不能为空" is up a
    // key goes nowhere and the keyboard is down; once she has tapped OK the
    // text edits again, and the key goes into it.
    void emptyTextAlertTakesTheKeys()
    {
        Composer c(QSize(360, 640));
        c.type(u"x"_s);
        QTest::keyClick(c.screen->InPutWords(), Qt::Key_Backspace);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        screen_test::tapAt(c.screen->releaseButton(), c.screen->releaseButton()->rect().center());
        QVERIFY(screen_test::openAlert(u"内容不能为空"_s));
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QTest::keyClick(c.f.window->windowHandle(), 'q');
        QCOMPARE(c.screen->InPutWords()->toPlainText(), QString());

        tapAlertButton(u"内容不能为空"_s, u"OK"_s);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QTest::keyClick(c.f.window->windowHandle(), 'q');
        QCOMPARE(c.screen->InPutWords()->toPlainText(), u"q"_s);
        QCOMPARE(c.f.server.count(kSend), 0);
    }

    // An answer that is no JSON may hide a stored post: the feed is asked
    // first. Her post there closes the composer as a success; without it
    // "发布失败" shows and everything stays for another try.
    void looksForAStoredPostAfterAnAnswerWithoutJson_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << true;
        QTest::newRow("not stored") << false;
    }
    void looksForAStoredPostAfterAnAnswerWithoutJson()
    {
        QFETCH(bool, stored);
        Composer c;
        c.f.server.route(kSend, Action::json(QByteArray("<html>502 Bad Gateway</html>"), "text/html"));
        Post mine{u"77"_s, u"春游照片"_s, kTeacher};
        mine.type = 1;
        c.f.server.route(kFeed,
                         stored ? c.f.page({mine, Post{u"70"_s, u"别的"_s}}) : c.f.page({Post{u"70"_s, u"别的"_s}}));
        const int feedBefore = c.f.server.count(kFeed);
        tap(c.screen->typeButton(1));
        c.type(u"春游照片"_s);
        HudLog hud;
        c.release();
        QTRY_VERIFY(c.f.server.count(kFeed) > feedBefore);
        const auto asked = c.f.feedRequests().at(feedBefore);
        QCOMPARE(asked.queryValue(u"pageIndex"_s), u"0"_s);
        QCOMPARE(asked.queryValue(u"messageType"_s), u"1"_s);
        QCOMPARE(asked.queryValue(u"classId"_s), u"201"_s);
        if (stored) {
            QTRY_VERIFY(!c.isOpen());
            QVERIFY(!hud.texts().contains(u"发布失败"_s));
        } else {
            QTRY_VERIFY(hud.texts().contains(u"发布失败"_s));
            QTRY_VERIFY(!c.screen->isSending());
            QVERIFY(c.isOpen());
            QVERIFY(c.screen->isUserInteractionEnabled());
            QCOMPARE(c.screen->InPutWords()->toPlainText(), u"春游照片"_s);
        }
        QCOMPARE(c.f.server.count(kSend), 1);
    }

    // The staging files of a post go once it is answered, and files a post
    // cut off midway left behind go when the composer opens.
    void leavesNoStagingFilesBehind()
    {
        Composer c;
        c.f.server.route(kSend, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        c.type(u"照片"_s);
        c.pick(1);
        c.send();
        QTRY_VERIFY(!c.isOpen());
        QVERIFY(!QFileInfo::exists(StringHelper::GetClassCirclePath(u"0"_s)));

        const QString left = StringHelper::GetClassCirclePath(u"2"_s);
        QVERIFY(QDir().mkpath(left));
        QFile stale(left + u"/0.png"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        tap(qobject_cast<QPushButton *>(c.f.screen->navigationItem()->rightBarButton()));
        QTRY_VERIFY(qobject_cast<ReleaseNewTitleViewController *>(c.f.nav->topViewController()));
        QVERIFY(!QFileInfo::exists(left));
    }

    // A dropped connection (nothing listens) is a transport failure: kept.
    // A staging folder that cannot be made sends nothing and says "发布失败".
    void sendsNothingWithoutAPackageOrServer()
    {
        Composer c;
        c.type(u"照片"_s);
        const QString root = StringHelper::GetClassCirclePath();
        QVERIFY(QDir().mkpath(QFileInfo(root).path()));
        QFile blocker(root);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
        blocker.close();
        HudLog hud;
        c.release();
        QTRY_COMPARE(hud.texts().value(1), u"发布失败"_s);
        QTRY_VERIFY(!c.screen->isSending());
        QCOMPARE(c.f.server.count(kSend), 0);
        QVERIFY(c.isOpen());
        QVERIFY(c.screen->isUserInteractionEnabled());

        QVERIFY(QFile::remove(root));
        AppSettings::instance().server = u"http://127.0.0.1:1"_s;
        c.release();
        QTRY_VERIFY(!c.screen->isSending());
        AppSettings::instance().server = c.f.server.baseUrl();
        QVERIFY(c.isOpen());
        QCOMPARE(c.screen->InPutWords()->toPlainText(), u"照片"_s);
        QVERIFY(c.screen->isUserInteractionEnabled());
    }
};

QTEST_MAIN(TestReleaseNewTitle)
#include "tst_releasenewtitle.moc"
