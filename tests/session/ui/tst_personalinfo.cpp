// The personal-information page: the phone lookup, the way to the phone
// pages, and the portrait flow from the photo picker through the crop
// editor to the upload.
#include "AccountScreenFixture.h"

#include "app/ui/ViewController.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/ImKit.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/ui/AssetGridCell.h"
#include "platform/ui/DemoImageEditor.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PhotoGridViewController.h"
#include "platform/ui/PhotoPickerController.h"
#include "session/ui/BandPhoneViewController.h"
#include "session/ui/ChangePhoneViewController.h"
#include "session/ui/PersonalInfoCell.h"
#include "session/ui/PersonalInfoViewController.h"
#include "session/ui/SettingViewController.h"
#include "support/ui/LabelInk.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Registers TestServer::Action as a metatype, so the data-driven tests can use it as a column type
// with QTest::addColumn and read it back with QFETCH.
Q_DECLARE_METATYPE(TestServer::Action)

using namespace account_test;
using namespace Qt::StringLiterals;

namespace {

// Route keys for the phone lookup and the portrait upload. The same keys let f->server.count and
// f->server.last find the requests recorded for each route.
const QString kLookup = u"TeacherInfo.action?getCellPhone"_s;
const QString kUpload = u"Common.action?submitPortraitFile"_s;

// Encodes a solid-colour image of the given size as PNG bytes in memory. It is used to serve the
// new thumbnail, so a test can check by pixel colour that the portrait changed. If QImage::save
// fails, the returned array stays empty.
QByteArray pngOf(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPersonalInfo : public QObject
{
    Q_OBJECT

private:
    // A fresh fixture for each test function. It is created in init and destroyed in cleanup
    // before the shared singletons are reset, so no window, page or server route carries over into
    // the next test.
    std::unique_ptr<Fixture> f;

    // Pushes a new page onto the fixture's navigation stack, with animation, and leaves the page
    // owned by that stack. Loading sends one lookup and the first appearance sends another, so
    // callers wait for a count of 2 before relying on the row.
    PersonalInfoViewController *openPage()
    {
        auto *page = new PersonalInfoViewController;
        f->nav->pushViewController(page, true);
        return page;
    }
    // Clicks the centre of a row's cell: row 0 is the portrait, 1 the name, 2 the phone. If the
    // cell is missing, QVERIFY records a failure and returns from this helper only, not from the
    // calling test.
    static void tapRow(PersonalInfoViewController *page, int row)
    {
        PersonalInfoCell *cell = page->cellForRow(row);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
    // Text of the phone row's detail label, or a marker when the row does not exist yet.
    // QTRY_COMPARE can then poll this before the table is filled without dereferencing null.
    static QString phoneShown(PersonalInfoViewController *page)
    {
        PersonalInfoCell *cell = page->cellForRow(2);
        return cell ? cell->detailTextLabel()->text() : u"<no row>"_s;
    }
    // The server's answer to the upload, and the thumbnail it points at.
    void routeUploadSuccess()
    {
        // The upload answers errorCode "0" with both addresses on this server. The thumbnail path
        // is routed to a 60×60 green PNG, so after a successful upload the portrait's pixel (5,5)
        // turns green.
        f->server.route(kUpload,
                        TestServer::Action::json(QJsonObject{
                            {u"errorCode"_s, u"0"_s},
                            {u"portraitUrl"_s, f->server.baseUrl() + u"/velmora/portrait/new.png"_s},
                            {u"thumbPortraitUrl"_s, f->server.baseUrl() + u"/velmora/portrait/thumb/new.png"_s},
                        }));
        f->server.routePath(u"/velmora/portrait/thumb/new.png"_s,
                            TestServer::Action::bytes(pngOf(Qt::green, {60, 60}), "image/png"));
    }
    // Puts exactly one 800×600 photo of colour (200,30,30) into the folder the picker lists. The
    // crop test expects that colour at the centre of the uploaded image, and
    // vanishedPhotoLeavesThePickerOpen deletes this file by its name.
    void makePhotos()
    {
        const QString dir = AppSettings::instance().photosDir;
        QVERIFY(QDir().mkpath(dir));
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(QColor(200, 30, 30));
        QVERIFY(photo.save(dir + u"/IMG_0001.png"_s));
    }
    // Taps row 0 to present the picker, clicks the first grid cell, and returns the editor that
    // the picker then shows. It returns null when no picker opened, when the library is empty, or
    // when the top controller is not a DemoImageEditor. Call makePhotos first.
    static DemoImageEditor *openEditor(PersonalInfoViewController *page)
    {
        tapRow(page, 0);
        PhotoPickerController *picker = page->picker();
        if (!picker || picker->gridViewController()->assets().isEmpty())
            return nullptr;
        AssetGridCell *cell = picker->gridViewController()->cellAt(0);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        return qobject_cast<DemoImageEditor *>(picker->topViewController());
    }

private Q_SLOTS:
    // Installs the UI reply handler once for the whole run, before any fixture exists.
    void initTestCase() { ReplyHandlerUi::install(); }
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup()
    {
        // Order matters here: the fixture with its window, pages and server goes first. The IM kit
        // and the shared credential store are cleared only after that; the store is set only by
        // homeAvatarFollowsTheNewPortrait.
        f.reset();
        ImKit::shared().resetForTesting();
        CredentialStore::setShared(nullptr);
    }

    // Loading sends one lookup and the first appearance another; every
    // later appearance (a screen popped from above, the picker closed)
    // sends one more. The list stays at three rows.
    void looksUpThePhoneOnLoadAndEveryAppearance()
    {
        // Every lookup returns the same number, so the request count alone shows how many loads
        // and appearances fired.
        f->server.route(kLookup, phoneReply(u"13800138000"_s));
        PersonalInfoViewController *page = openPage();
        // 2 = one lookup on load plus one on the first appearance.
        QTRY_COMPARE(f->server.count(kLookup), 2);
        QTRY_COMPARE(phoneShown(page), u"13800138000"_s);
        QCOMPARE(f->server.last(kLookup)->queryValue(u"tokenId"_s), kToken);
        // The lookup carries only the action key and tokenId, and the token is the fixture's.
        QCOMPARE(queryKeys(*f->server.last(kLookup)), (QStringList{u"getCellPhone"_s, u"tokenId"_s}));
        QCOMPARE(page->PesonalInf().size(), 3);
        QCOMPARE(page->cellForRow(1)->detailTextLabel()->text(), u"李晓梅"_s);
        // BandPhone keeps the last number the server returned.
        QCOMPARE(page->BandPhone(), std::optional<QString>(u"13800138000"_s));

        // A push and pop without animation makes the page appear again, which moves the count from
        // 2 to 3.
        f->nav->pushViewController(new PlainScreen(u"above"_s), false);
        f->nav->popViewController(false);
        QTRY_COMPARE(f->server.count(kLookup), 3);

        // Presenting the picker over the page sends no lookup. The next one comes only when the
        // picker closes and the page appears again.
        tapRow(page, 0);
        QVERIFY(page->picker());
        QCOMPARE(f->server.count(kLookup), 3);
        // The picker's left bar widget closes it without picking. The page's reappearance then
        // sends the fourth lookup.
        QTest::mouseClick(page->picker()->navigationBar()->leftWidget(), Qt::LeftButton);
        QTRY_VERIFY(!page->picker());
        QTRY_COMPARE(f->server.count(kLookup), 4);
        QCOMPARE(page->PesonalInf().size(), 3);
        QCOMPARE(page->navigationItem()->title(), u"个人信息"_s);
    }

    // The number the server keeps is shown as it comes, markup and all.
    void phoneNumberIsShownAsText()
    {
        // Markup that a rich-text label would turn into a link showing only "110". A plain-text
        // label draws every character.
        const QString phone = u"<a href=\"tel:110\">110</a>"_s;
        f->server.route(kLookup, phoneReply(phone));
        PersonalInfoViewController *page = openPage();
        QTRY_COMPARE(phoneShown(page), phone);
        QLabel *detail = page->cellForRow(2)->detailTextLabel();
        QCOMPARE(detail->textFormat(), Qt::PlainText);
        // Measures what is drawn, not just the stored text. The ink must be wider than 1.5 times
        // the width of the digits "110"; for example, 30 px of digits needs more than 45 px of
        // ink. Drawing the markup as text passes this; drawing only the link does not.
        const int drawn = screen_test::inkWidth(detail);
        const int digits = QFontMetrics(detail->font()).horizontalAdvance(u"110"_s);
        QVERIFY2(drawn > digits * 3 / 2, qPrintable(u"%1 px drawn, %2 px of digits"_s.arg(drawn).arg(digits)));
        QTRY_COMPARE(f->server.count(kLookup), 2); // both lookups answered before the page goes
    }

    // An empty number shows "未绑定" and leads to the binding page; a number
    // leads to the change page, which is handed that number. Also when the
    // lookups answer while her finger is on the row: the row is filled again
    // under it, and her release opens the page of the number it shows.
    void phoneRowOpensTheMatchingPage_data()
    {
        // Columns: the number served, the text the row should show, the title of the page the row
        // opens, and whether the lookups are held so that the answer lands while the row is
        // pressed.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("pageTitle");
        QTest::addColumn<bool>("pressedMeanwhile");
        QTest::newRow("none bound") << QString() << u"未绑定"_s << u"绑定新手机"_s << false;
        QTest::newRow("bound") << u"13800138000"_s << u"13800138000"_s << u"更换手机"_s << false;
        QTest::newRow("none bound, pressed as it comes") << QString() << u"未绑定"_s << u"绑定新手机"_s << true;
        QTest::newRow("bound, pressed as it comes") << u"13800138000"_s << u"13800138000"_s << u"更换手机"_s << true;
    }
    void phoneRowOpensTheMatchingPage()
    {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        QFETCH(QString, pageTitle);
        QFETCH(bool, pressedMeanwhile);
        // heldUntil keeps both lookups unanswered until release("lookup"), so in that case the row
        // is still empty when the press starts.
        f->server.route(kLookup, pressedMeanwhile ? TestServer::Action::heldUntil(u"lookup"_s, phoneReply(phone))
                                                  : phoneReply(phone));
        PersonalInfoViewController *page = openPage();
        QTRY_COMPARE(f->server.count(kLookup), 2);
        if (pressedMeanwhile) {
            PersonalInfoCell *row = page->cellForRow(2);
            // Before any answer, phoneShown returns an empty string, not the "未绑定" text.
            QCOMPARE(phoneShown(page), QString());
            // Makes sure the server is released only once, on the first poll while the button is
            // down.
            bool let = false;
            // Presses the row's centre, mapped to window coordinates, and keeps it down until no
            // request is running and the row shows the expected text. The timestamp is one past
            // the last mouse event, so this press is ordered after earlier clicks. The checks
            // below expect that the release opened the page.
            screen_test::holdUntil(f->window.get(), row->mapTo(f->window.get(), row->rect().center()),
                                   QTest::lastMouseTimestamp + 1, [&] {
                                       if (!let) {
                                           let = true;
                                           f->server.release(u"lookup"_s);
                                       }
                                       return RequestOperation::running() == 0 && phoneShown(page) == shown;
                                   });
        } else {
            QTRY_COMPARE(phoneShown(page), shown);
            tapRow(page, 1); // the name row does nothing
            QCOMPARE(f->nav->topViewController(), page);
            tapRow(page, 2);
        }
        // On both paths, the top of the stack must now be the page that matches the number shown.
        BaseViewController *top = f->nav->topViewController();
        QVERIFY(top != page);
        QCOMPARE(top->navigationItem()->title(), pageTitle);
        if (phone.isEmpty()) {
            QVERIFY(qobject_cast<BandPhoneViewController *>(top));
        } else {
            // The change page holds the number in three places: as its stored number, as the
            // placeholder of its phone field, and with that field disabled.
            auto *change = qobject_cast<ChangePhoneViewController *>(top);
            QVERIFY(change);
            QCOMPARE(change->PhoneNUM(), phone);
            QCOMPARE(change->TF_Phone()->placeholderText(), phone);
            QVERIFY(!change->TF_Phone()->isEnabled());
        }
    }

    // A failed or refused lookup leaves the phone row as it was.
    void failedLookupKeepsTheRow_data()
    {
        // Columns: the third lookup's answer, and the expected error HUD text, where "*" means any
        // error and an empty string means no HUD. The last column is the alert expected in place
        // of the HUD.
        QTest::addColumn<TestServer::Action>("answer");
        QTest::addColumn<QString>("hudError");
        QTest::addColumn<QString>("alertMessage");
        QTest::newRow("server error") << TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10001"_s}})
                                      << u"服务器异常"_s << QString();
        QTest::newRow("signed in elsewhere") << TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10005"_s}})
                                             << QString() << u"您的账号在其他终端登录,您已下线,是否重新登录！"_s;
        QTest::newRow("http 500") << TestServer::Action::status(500) << u"*"_s << QString();
    }
    void failedLookupKeepsTheRow()
    {
        QFETCH(TestServer::Action, answer);
        QFETCH(QString, hudError);
        QFETCH(QString, alertMessage);
        // The first two answers fill the row. Only the third, sent when the page reappears, fails.
        f->server.routeSequence(kLookup, {phoneReply(u"13800138000"_s), phoneReply(u"13800138000"_s), answer});
        PersonalInfoViewController *page = openPage();
        QTRY_COMPARE(phoneShown(page), u"13800138000"_s);
        QTRY_COMPARE(f->server.count(kLookup), 2);
        f->nav->pushViewController(new PlainScreen(u"above"_s), false);
        f->nav->popViewController(false);
        QTRY_COMPARE(f->server.count(kLookup), 3);
        // For "*" only the kind is checked, because this test does not fix the text shown for HTTP
        // 500.
        if (hudError == u"*"_s)
            QTRY_VERIFY(f->hud.hasKind(ProgressHUD::Kind::Error));
        else if (!hudError.isEmpty())
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, hudError));
        else
            QTRY_VERIFY(openAlert(alertMessage));
        // After the failure, both the row and BandPhone still hold the earlier number.
        QCOMPARE(phoneShown(page), u"13800138000"_s);
        QCOMPARE(page->BandPhone(), std::optional<QString>(u"13800138000"_s));
    }

    // The picked photo, cropped, reaches the server as the single part
    // "uploadFile" named "img.jpg", typed "image/jpeg", holding PNG bytes of
    // the crop; the session takes the new addresses, "refreshpic" is posted
    // once and the portrait row shows the new thumbnail.
    void croppedPhotoIsUploadedAndReplacesThePortrait()
    {
        makePhotos();
        f->server.route(kLookup, phoneReply(QString()));
        routeUploadSuccess();
        PersonalInfoViewController *page = openPage();
        QTRY_COMPARE(f->server.count(kLookup), 2);
        // Before any upload, the portrait is the bundled placeholder image, and that image must
        // actually load.
        QCOMPARE(page->portraitImage(), Common::imageNamed(u"But_PerCenter.png"_s));
        QVERIFY(!page->portraitImage().isNull());

        DemoImageEditor *editor = openEditor(page);
        QVERIFY(editor);
        PhotoPickerController *picker = page->picker();
        // The picker hides its bar while the editor is on top, and the editor holds the full
        // 800×600 photo, not a thumbnail.
        QVERIFY(picker->isNavigationBarHidden());
        QCOMPARE(editor->sourceImage().size(), QSize(800, 600));
        // The picker is presented over the page's navigation controller, not pushed onto its
        // stack.
        QCOMPARE(f->nav->presentedViewController(), picker);

        // Saving sends one upload. The notification is awaited separately because it follows the
        // handled answer.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(f->server.count(kUpload), 1);
        QTRY_COMPARE(NotificationCenter::defaultCenter().postCount(u"refreshpic"_s), 1);

        const auto request = *f->server.last(kUpload);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request.queryValue(u"useUploadFile"_s), u"1"_s);
        // The query holds exactly the action, the token and useUploadFile=1, and goes to the
        // mobile Common.action path.
        QCOMPARE(queryKeys(request), (QStringList{u"submitPortraitFile"_s, u"tokenId"_s, u"useUploadFile"_s}));
        QCOMPARE(request.path, u"/velmora/mobile/Common.action"_s);
        QCOMPARE(request.parts.size(), 1);
        QVERIFY(request.form.isEmpty());
        const auto &part = request.parts.first();
        QCOMPARE(part.name, u"uploadFile"_s);
        QCOMPARE(part.fileName, u"img.jpg"_s);
        QCOMPARE(part.contentType, u"image/jpeg"_s);
        // The first 8 bytes are the PNG signature, although the part is named and typed as JPEG.
        QVERIFY(part.data.startsWith("\x89PNG\r\n\x1a\n"));
        QImage sent;
        QVERIFY(sent.loadFromData(part.data, "PNG"));
        // The crop is 320×320. Because the photo is a single colour, its centre pixel (160,160)
        // keeps (200,30,30).
        QCOMPARE(sent.size(), QSize(320, 320));
        QCOMPARE(sent.pixelColor(160, 160), QColor(200, 30, 30));

        QVERIFY(f->hud.contains(ProgressHUD::Kind::Status, u"正在上传头像"_s));
        // The session now holds both addresses from the server's answer.
        QCOMPARE(Helper::shareHelper().portraitUrl.text(), f->server.baseUrl() + u"/velmora/portrait/new.png"_s);
        QCOMPARE(Helper::shareHelper().thumbPortraitUrl.text(),
                 f->server.baseUrl() + u"/velmora/portrait/thumb/new.png"_s);
        // The picker closes, the page takes taps again, and the portrait row loads the green
        // thumbnail served by routeUploadSuccess.
        QTRY_VERIFY(!page->picker());
        QVERIFY(page->isUserInteractionEnabled());
        QTRY_COMPARE(page->portraitImage().pixelColor(5, 5), QColor(Qt::green));
        // Still exactly one notification after the thumbnail has loaded, so handling the answer
        // does not post it twice.
        QCOMPARE(NotificationCenter::defaultCenter().postCount(u"refreshpic"_s), 1);
        QVERIFY(!f->hud.hasKind(ProgressHUD::Kind::Error));
    }

    // With the app's own screens: the settings page opens this page, and
    // after an upload the home screen's avatar shows the new thumbnail.
    void homeAvatarFollowsTheNewPortrait()
    {
        // This test goes through the app's home screen, which needs a shared credential store.
        // cleanup sets it back to null.
        CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
        f->server.route(kLookup, phoneReply(QString()));
        routeUploadSuccess();
        auto *home = new ViewController;
        f->nav->setViewControllers({home});
        // Waits for home's view to load before settings is stacked above it.
        QTRY_VERIFY(home->isViewLoaded());
        auto *settings = new SettingViewController;
        f->nav->setViewControllers({home, settings}); // past the sign-in screen
        // Selecting row 0 on settings pushes the personal information page, which the next lines
        // expect on top.
        settings->didSelectRow(0);
        auto *page = qobject_cast<PersonalInfoViewController *>(f->nav->topViewController());
        QVERIFY(page);
        QCOMPARE(f->nav->viewControllers(), (QList<BaseViewController *>{home, settings, page}));
        QTRY_COMPARE(f->server.count(kLookup), 2);

        // Skips the picker and editor: UpLoadImage takes the crop directly.
        QImage crop(320, 320, QImage::Format_RGB32);
        crop.fill(Qt::blue);
        page->UpLoadImage(crop);
        QTRY_COMPARE(NotificationCenter::defaultCenter().postCount(u"refreshpic"_s), 1);
        // Polls until home's avatar has a pixmap loaded from the green thumbnail. Being null or
        // still the old image both count as not yet.
        QTRY_VERIFY(!home->PicView()->pixmap().isNull() &&
                    home->PicView()->pixmap().toImage().pixelColor(5, 5) == QColor(Qt::green));
    }

    // Cancelling in the editor or in the picker uploads nothing and closes the picker.
    void cancellingUploadsNothing_data()
    {
        // true cancels inside the editor after a photo was picked; false closes the picker from
        // its bar before any pick.
        QTest::addColumn<bool>("inEditor");
        QTest::newRow("editor") << true;
        QTest::newRow("picker") << false;
    }
    void cancellingUploadsNothing()
    {
        QFETCH(bool, inEditor);
        makePhotos();
        f->server.route(kLookup, phoneReply(QString()));
        routeUploadSuccess();
        PersonalInfoViewController *page = openPage();
        if (inEditor) {
            DemoImageEditor *editor = openEditor(page);
            QVERIFY(editor);
            QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        } else {
            tapRow(page, 0);
            QVERIFY(page->picker());
            QTest::mouseClick(page->picker()->navigationBar()->leftWidget(), Qt::LeftButton);
        }
        QTRY_VERIFY(!page->picker());
        // Nothing remains presented over the navigation controller.
        QCOMPARE(f->nav->presentedViewController(), nullptr);
        // A short wait, so that an upload or a notification fired late would still be counted
        // below.
        QTest::qWait(50);
        QCOMPARE(f->server.count(kUpload), 0);
        QCOMPARE(NotificationCenter::defaultCenter().postCount(u"refreshpic"_s), 0);
    }

    // A picked photo the library can no longer give: nothing is shown, no
    // editor opens and the picker stays open on the library.
    void vanishedPhotoLeavesThePickerOpen()
    {
        makePhotos();
        f->server.route(kLookup, phoneReply(QString()));
        routeUploadSuccess();
        PersonalInfoViewController *page = openPage();
        tapRow(page, 0);
        PhotoPickerController *picker = page->picker();
        QVERIFY(picker);
        QCOMPARE(picker->gridViewController()->assets().size(), 1);
        // Deleting the file after the grid has listed it leaves one cell whose image can no longer
        // be read.
        QVERIFY(QFile::remove(AppSettings::instance().photosDir + u"/IMG_0001.png"_s));
        AssetGridCell *cell = picker->gridViewController()->cellAt(0);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        // Gives a failing load time to take effect before checking that nothing moved.
        QTest::qWait(30);
        QCOMPARE(page->picker(), picker);
        QCOMPARE(f->nav->presentedViewController(), picker);
        // The grid stays on top with its bar shown, no alert opens, and nothing is uploaded.
        QCOMPARE(picker->topViewController(), static_cast<BaseViewController *>(picker->gridViewController()));
        QVERIFY(!picker->isNavigationBarHidden());
        QVERIFY(AlertView::openAlerts().isEmpty());
        QCOMPARE(f->server.count(kUpload), 0);
    }

    // Answers other than success leave the portrait and the session as
    // they were; any other code is shown as its own text, a reply without
    // code as an error without text.
    void refusedUploadKeepsThePortrait_data()
    {
        // Columns as in failedLookupKeepsTheRow: "*" means any error HUD, and "" means an error
        // HUD with empty text. A null HUD string paired with a message means that alert instead of
        // a HUD.
        QTest::addColumn<TestServer::Action>("answer");
        QTest::addColumn<QString>("hudError");
        QTest::addColumn<QString>("alertMessage");
        // Builds a JSON answer that holds only the given errorCode.
        const auto code = [](const QString &c) { return TestServer::Action::json(QJsonObject{{u"errorCode"_s, c}}); };
        QTest::newRow("bad input") << code(u"10002"_s) << u"10002"_s << QString();
        QTest::newRow("server error") << code(u"10001"_s) << u"服务器异常"_s << QString();
        QTest::newRow("no code") << TestServer::Action::json(QJsonObject{{u"portraitUrl"_s, u"http://x/y.png"_s}})
                                 << u""_s << QString();
        QTest::newRow("not json") << TestServer::Action::bytes("<html>oops</html>", "text/html") << u""_s << QString();
        QTest::newRow("signed in elsewhere")
            << code(u"10005"_s) << QString() << u"您的账号在其他终端登录,您已下线,是否重新登录！"_s;
        QTest::newRow("http 500") << TestServer::Action::status(500) << u"*"_s << QString();
    }
    void refusedUploadKeepsThePortrait()
    {
        QFETCH(TestServer::Action, answer);
        QFETCH(QString, hudError);
        QFETCH(QString, alertMessage);
        // Old addresses on an unreachable port. Any write to the session then shows in the final
        // checks, and loading these addresses never succeeds.
        Helper::shareHelper().portraitUrl = u"http://127.0.0.1:1/old.png"_s;
        Helper::shareHelper().thumbPortraitUrl = u"http://127.0.0.1:1/old_t.png"_s;
        f->server.route(kLookup, phoneReply(QString()));
        f->server.route(kUpload, answer);
        PersonalInfoViewController *page = openPage();

        QImage crop(320, 320, QImage::Format_RGB32);
        crop.fill(Qt::blue);
        page->UpLoadImage(crop);
        // Interaction goes off as soon as the upload starts, and comes back once the answer is
        // handled, whatever the answer was.
        QVERIFY(!page->isUserInteractionEnabled());
        QTRY_VERIFY(page->isUserInteractionEnabled());
        QCOMPARE(f->server.count(kUpload), 1);

        if (hudError == u"*"_s) {
            QVERIFY(f->hud.hasKind(ProgressHUD::Kind::Error));
        } else if (!alertMessage.isEmpty()) {
            QVERIFY(openAlert(alertMessage));
            QVERIFY(!f->hud.hasKind(ProgressHUD::Kind::Error));
            // With the alert, the HUD ends hidden rather than showing an error.
            QCOMPARE(ProgressHUD::shared().kind(), ProgressHUD::Kind::Hidden);
        } else {
            QVERIFY(f->hud.contains(ProgressHUD::Kind::Error, hudError));
        }
        // No case shows a success HUD, changes the session addresses or posts "refreshpic".
        QVERIFY(!f->hud.hasKind(ProgressHUD::Kind::Success));
        QCOMPARE(Helper::shareHelper().portraitUrl.text(), u"http://127.0.0.1:1/old.png"_s);
        QCOMPARE(Helper::shareHelper().thumbPortraitUrl.text(), u"http://127.0.0.1:1/old_t.png"_s);
        QCOMPARE(NotificationCenter::defaultCenter().postCount(u"refreshpic"_s), 0);
    }

    // During an upload the content ignores taps while the bar's back button
    // still works; the answer after leaving still updates the session.
    void leavingDuringTheUploadDoesNotCancelIt()
    {
        f->server.route(kLookup, phoneReply(QString()));
        routeUploadSuccess();
        // Replaces the upload answer set by routeUploadSuccess while keeping its thumbnail route.
        // The answer waits for release("answer").
        f->server.route(kUpload, TestServer::Action::heldUntil(
                                     u"answer"_s, TestServer::Action::json(QJsonObject{
                                                      {u"errorCode"_s, u"0"_s},
                                                      {u"portraitUrl"_s, u"http://127.0.0.1:1/late.png"_s},
                                                      {u"thumbPortraitUrl"_s, u"http://127.0.0.1:1/late_t.png"_s},
                                                  })));
        PersonalInfoViewController *page = openPage();
        QTRY_COMPARE(f->server.count(kLookup), 2);
        QImage crop(320, 320, QImage::Format_RGB32);
        crop.fill(Qt::blue);
        page->UpLoadImage(crop);

        tapRow(page, 2); // ignored while the upload runs
        QCOMPARE(f->nav->topViewController(), page);
        // The bar's back button still pops the page while the upload is held, leaving the
        // fixture's home and settings screens.
        QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        QCOMPARE(f->stackTitles(), (QStringList{u"home"_s, u"settings"_s}));

        // The answer arrives after the page has left the stack, yet the session and the
        // notification still follow it.
        f->server.release(u"answer"_s);
        QTRY_COMPARE(NotificationCenter::defaultCenter().postCount(u"refreshpic"_s), 1);
        QCOMPARE(Helper::shareHelper().portraitUrl.text(), u"http://127.0.0.1:1/late.png"_s);
        QCOMPARE(Helper::shareHelper().thumbPortraitUrl.text(), u"http://127.0.0.1:1/late_t.png"_s);
    }
};

QTEST_MAIN(TestPersonalInfo)
#include "tst_personalinfo.moc"
