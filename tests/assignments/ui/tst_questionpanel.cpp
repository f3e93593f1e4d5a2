// The question of assignment 88 in the task hub: the attachment box and
// what each attachment opens (picture viewer, document viewer, movie
// player, alert), how a PDF zooms and scrolls, and attachments that must
// not open.
#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/HubFixture.h"
#include "assignments/ui/QuestionPanel.h"
#include "core/ui/ZoomImageView.h"
#include "platform/OfficeConverter.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationBar.h"
#include "support/VideoFixture.h"
#include "support/ui/Pointer.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>

using namespace hub_test;

// Registering the enum lets it serve as a QTest::addColumn column type and be read back with
// QFETCH.
Q_DECLARE_METATYPE(DocumentViewController::Shown)

namespace {

DocumentViewController *documentOnTop(NavigationController *nav)
{
    // Null while the top screen is anything but a document viewer, for example the hub itself.
    return qobject_cast<DocumentViewController *>(nav->topViewController());
}

// Waits for the document viewer on top to show its content.
DocumentViewController *openedDocument(NavigationController *nav)
{
    DocumentViewController *viewer = nullptr;
    // Each wait uses QTest::qWaitFor's default timeout, so a viewer that never appears or never
    // leaves Nothing within it yields nullptr, which callers check with QVERIFY.
    if (!QTest::qWaitFor([&] { return (viewer = documentOnTop(nav)) != nullptr; }))
        return nullptr;
    if (!QTest::qWaitFor([&] { return viewer->shown() != DocumentViewController::Shown::Nothing; }))
        return nullptr;
    return viewer;
}

// A stand-in for LibreOffice: a script in `folder` with this body.
QString officeStandIn(const QString &folder, const QString &name, const QByteArray &body)
{
    // The script written is "#!/bin/sh\n" followed by the body and a newline, so the body "exit 1"
    // gives a two-line script.
    const QString path = folder + u"/"_s + name;
    QFile file(path);
    // On a failed open or write the result is an empty path, which then becomes the converter's
    // program.
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + "\n") < 0)
        return {};
    file.close();
    // Owner read, write and execute are set after closing, since the converter must run the file
    // as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The height of the tallest run of rows with dark pixels in the view: the
// drawn digit of the page in view. 0 while nothing is drawn.
int glyphHeight(QPdfView *view)
{
    const QImage shot = view->viewport()->grab().toImage();
    int tallest = 0, run = 0;
    // A row counts as dark when any pixel in it has a gray value under 60. Scanning stops at the
    // first such pixel in a row.
    for (int y = 0; y < shot.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < shot.width() && !dark; ++x)
            dark = qGray(shot.pixel(x, y)) < 60;
        // A light row resets the run, so rows dark, dark, light, dark, dark, dark give a tallest
        // run of 3.
        run = dark ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

bool processRuns(qint64 pid)
{
    // Relies on Linux's /proc holding a directory named after each running process id.
    return QFileInfo::exists(u"/proc/%1"_s.arg(pid));
}

} // namespace

class TestQuestionPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void boxShowsEveryAttachment();
    void pictureOpensTheViewer();
    void documentsOpenByKind_data();
    void documentsOpenByKind();
    void pdfIsCopiedOnceAndShown();
    void pdfZoomsFromTheFittedWidth_data();
    void pdfZoomsFromTheFittedWidth();
    void movieIsPlayedFromACopy();
    void missingDocumentSaysSo();
    void officeDocumentWithoutConversion_data();
    void officeDocumentWithoutConversion();
    void leavingStopsTheConversion();
    void rmvbOnlyAlerts();
    void unusableAttachmentsDoNotOpen_data();
    void unusableAttachmentsDoNotOpen();

private:
    // Filled in init and written back in cleanup, because tests change OfficeConverter::defaults()
    // globally.
    OfficeConverter::Options settings;
    // Made anew for every test function and every data row, so each one starts with its own home
    // folder, server and hub.
    std::unique_ptr<HubFixture> f;
    TaskViewController *hub = nullptr;
};

void TestQuestionPanel::initTestCase()
{
    ReplyHandlerUi::install();
}

void TestQuestionPanel::init()
{
    settings = OfficeConverter::defaults();
    f = std::make_unique<HubFixture>();
    // LibreOffice answers at once: it cannot read the fixture's docx.
    OfficeConverter::defaults().program = officeStandIn(f->home.path(), u"office-fails"_s, "exit 1");
    // The hand-in route is set before pushHub so the hub's first list request is answered with one
    // hand-in.
    f->server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    hub = f->pushHub();
}

void TestQuestionPanel::cleanup()
{
    hub = nullptr;
    // The fixture is destroyed before the converter defaults are restored, while the script path
    // it made is still the program.
    f.reset();
    OfficeConverter::defaults() = settings;
}

void TestQuestionPanel::boxShowsEveryAttachment()
{
    HubFixture::unfold(hub);
    QWidget *box = hub->tableView()->subRowView(0, 0, 2);
    QCOMPARE(box->findChild<QLabel *>(u"resourceCount"_s)->text(), u"附件: 共7个"_s);
    // One icon name per attachment index. Index 0 is a picture with a capitalised suffix, yet it
    // gets the other-file icon.
    const QStringList icons{u"fj_other.png"_s, u"picture"_s,      u"fj_other.png"_s, u"media.png"_s,
                            u"media.png"_s,    u"fj_other.png"_s, u"fj_other.png"_s};
    for (int i = 0; i < icons.size(); ++i) {
        QWidget *row = box->findChild<QWidget *>(u"resource%1"_s.arg(i));
        QVERIFY(row);
        QCOMPARE(row->property("iconName").toString(), icons[i]);
        // Rows are stacked 30 px high below a 40 px header and are 20 px narrower than the hub, so
        // index 3 sits at y = 40 + 30 * 3 = 130.
        QCOMPARE(row->geometry(), QRect(0, 40 + 30 * i, hub->width() - 20, 30));
        QVERIFY(!row->findChild<QLabel *>(u"icon"_s)->pixmap().isNull());
    }
    QCOMPARE(box->findChild<QWidget *>(u"resource1"_s)->findChild<QLabel *>(u"title"_s)->text(), u"照片.jpeg"_s);
}

void TestQuestionPanel::pictureOpensTheViewer()
{
    // "PNG" in capitals: the other-file icon, yet the picture viewer.
    QSignalSpy shown(hub->questionPanel(), &QuestionPanel::pictureShown);
    HubFixture::tapAttachment(hub, 0);
    QTRY_COMPARE(shown.count(), 1);
    ScanImageView *viewer = hub->questionPanel()->pictureViewer();
    QVERIFY(viewer && viewer->isVisible());
    QCOMPARE(viewer->imageV()->image().pixelColor(5, 5), QColor(Qt::red));
    // QTRY is needed because the bar hides only once the slide has finished.
    QTRY_VERIFY(f->nav->isNavigationBarHidden());
    QCOMPARE(viewer->geometry(), hub->rect());
    QCOMPARE(f->nav->topViewController(), static_cast<BaseViewController *>(hub));

    // A tap slides it away and brings the bar back.
    viewer->tap();
    QTRY_VERIFY(!viewer->isVisible());
    QVERIFY(!f->nav->isNavigationBarHidden());
    // Once hidden, the viewer rests at or below the hub's bottom edge.
    QVERIFY(viewer->y() >= hub->height());
}

void TestQuestionPanel::documentsOpenByKind_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<DocumentViewController::Shown>("shown");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("message");
    QTest::newRow("jpeg") << 1 << DocumentViewController::Shown::Picture << u"jpeg"_s << QString();
    // The docx row expects the message because init's converter script exits 1. For the other rows
    // the message is empty.
    QTest::newRow("docx") << 5 << DocumentViewController::Shown::Message << u"docx"_s
                          << u"无法在本设备上打开此类文件（.docx）"_s;
    QTest::newRow("txt") << 6 << DocumentViewController::Shown::Text << u"txt"_s << QString();
}

void TestQuestionPanel::documentsOpenByKind()
{
    QFETCH(int, index);
    QFETCH(DocumentViewController::Shown, shown);
    QFETCH(QString, suffix);
    QFETCH(QString, message);
    HubFixture::tapAttachment(hub, index);
    DocumentViewController *viewer = openedDocument(f->nav);
    QVERIFY(viewer);
    QCOMPARE(viewer->shown(), shown);
    QCOMPARE(viewer->fileSufferx(), suffix);
    QCOMPARE(viewer->message(), message);
    // A copy beside the attachment, except of a document that could not be converted.
    QCOMPARE(QFile::exists(viewer->path() + u"."_s + suffix), shown != DocumentViewController::Shown::Message);
    QVERIFY(!QFile::exists(viewer->path() + u".docx.pdf"_s));
    QCOMPARE(viewer->navigationItem()->title(), QString());
    if (shown == DocumentViewController::Shown::Text)
        QCOMPARE(viewer->textView()->toPlainText(), u"家长须知：按时完成。"_s);
    if (shown == DocumentViewController::Shown::Picture)
        QCOMPARE(viewer->pictureView()->imageV()->image().pixelColor(5, 5), QColor(Qt::blue));
    // The standard back item leaves it.
    Fixture::tap(f->nav->navigationBar()->leftWidget());
    QTRY_COMPARE(f->nav->topViewController(), static_cast<BaseViewController *>(hub));
}

void TestQuestionPanel::pdfIsCopiedOnceAndShown()
{
    // Attachment 2 is stored without a suffix at res/P, and its viewing copy is res/P.pdf.
    const QString source = HubFixture::unpacked() + u"/res/P"_s;
    HubFixture::tapAttachment(hub, 2);
    DocumentViewController *viewer = openedDocument(f->nav);
    QVERIFY(viewer);
    QCOMPARE(viewer->fileName(), u"lesson"_s);
    QCOMPARE(viewer->copyResult(), DocumentFile::CopyResult::Copied);
    QCOMPARE(viewer->shown(), DocumentViewController::Shown::Pdf);
    QCOMPARE(readFile(source + u".pdf"_s), readFile(source));
    QCOMPARE(viewer->pdfDocument()->pageCount(), 3);
    QCOMPARE(viewer->pdfView()->pageNavigator()->currentPage(), 0);
    // Page 1 is drawn: dark digits on white.
    QTRY_VERIFY([&] {
        const QImage shot = viewer->pdfView()->viewport()->grab().toImage();
        // Only every second pixel in each direction is sampled to keep the check quick. Any pixel
        // with a gray value under 60 counts as drawn.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < 60)
                    return true;
        return false;
    }());
    QSignalSpy listed(hub, &TaskViewController::listHandled);
    f->nav->popViewController(false);
    QTRY_COMPARE(f->nav->topViewController(), static_cast<BaseViewController *>(hub));
    // The next tap would be ignored until the hub has handled its list again.
    QTRY_VERIFY(listed.count() >= 1); // touches are off until the list is in

    // The second opening shows the first copy, whatever lies at the path now.
    QVERIFY(writeFile(source, pdf(5)));
    HubFixture::tapAttachment(hub, 2);
    viewer = openedDocument(f->nav);
    QVERIFY(viewer);
    QCOMPARE(viewer->copyResult(), DocumentFile::CopyResult::Existing);
    QCOMPARE(viewer->pdfDocument()->pageCount(), 3);
}

void TestQuestionPanel::pdfZoomsFromTheFittedWidth_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<double>("zoom");
    // The zoom column is the expected ratio of the glyph height to its fitted height. For example,
    // the pinch event carries 0.5 and expects 1.5.
    QTest::newRow("ctrl and two wheel notches") << u"wheel"_s << 1.44;
    QTest::newRow("double tap") << u"double tap"_s << 2.0;
    QTest::newRow("her double tap, 60 ms apart") << u"quick taps"_s << 2.0;
    QTest::newRow("pinch") << u"pinch"_s << 1.5;
}

// The pages open at the view's width; a pinch, Ctrl with the wheel or a
// double tap zooms in from there, the text grows, and the page then scrolls
// sideways under a drag as well as up and down. A double tap brings the
// fitted width back, and nothing zooms out below it.
void TestQuestionPanel::pdfZoomsFromTheFittedWidth()
{
    QFETCH(QString, gesture);
    QFETCH(double, zoom);
    HubFixture::tapAttachment(hub, 2);
    DocumentViewController *viewer = openedDocument(f->nav);
    QVERIFY(viewer);
    QPdfView *view = viewer->pdfView();
    QWidget *pages = view->viewport();
    QScrollBar *sideways = view->horizontalScrollBar();
    QScrollBar *down = view->verticalScrollBar();
    QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    QCOMPARE(sideways->maximum(), 0);
    // Rendering is asynchronous, so the fitted glyph height is read only once something dark has
    // been drawn.
    QTRY_VERIFY(glyphHeight(view) > 0);
    const int fitted = glyphHeight(view);
    const int downRange = down->maximum();

    const QPoint at = pages->rect().center();
    if (gesture == u"wheel"_s) {
        for (int notch = 0; notch < 2; ++notch) {
            // An angle delta of (0, 120) with Ctrl is one notch toward zooming in, sent straight
            // to the viewport.
            QWheelEvent wheel(at, pages->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(pages, &wheel);
        }
    } else if (gesture == u"double tap"_s) {
        QTest::mouseDClick(pages, Qt::LeftButton, {}, at);
    } else if (gesture == u"quick taps"_s) {
        // Through the window, on the viewer she has seen.
        const QPoint point = pages->mapTo(pages->window(), at);
        // Two taps 60 ms apart go through the window, so they reach the viewer by the normal event
        // routing and not by a direct double click.
        screen_test::quickTaps(pages->window(), {point, point}, 60);
    } else {
        // A zoom native gesture with value 0.5 at the viewport centre.
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                                  pages->mapToGlobal(at), 0.5, QPointF());
        QApplication::sendEvent(pages, &pinch);
    }
    QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::Custom);
    // The page is wider and longer than the view now, and its digit is
    // drawn larger by the zoom.
    QVERIFY(sideways->maximum() > 0);
    QVERIFY(down->maximum() > downRange);
    // The check allows 10 %, so a fitted height of 20 px and a zoom of 2.0 accept 36 to 44 px.
    QTRY_VERIFY(std::abs(glyphHeight(view) - fitted * zoom) <= fitted * zoom * 0.1);
    const double zoomFactor = view->zoomFactor();

    // A drag moves the page both ways.
    const QPoint scrolled(sideways->value(), down->value());
    QTest::mousePress(pages, Qt::LeftButton, {}, at);
    QTest::mouseMove(pages, at + QPoint(-30, -40));
    QTest::mouseMove(pages, at + QPoint(-60, -80));
    QTest::mouseRelease(pages, Qt::LeftButton, {}, at + QPoint(-60, -80));
    // Dragging the pointer 60 px left and 80 px up scrolls right by 60 and down by 80, each
    // clamped to its scroll bar's maximum.
    QCOMPARE(QPoint(sideways->value(), down->value()),
             QPoint(std::min(scrolled.x() + 60, sideways->maximum()), std::min(scrolled.y() + 80, down->maximum())));
    QVERIFY(sideways->value() > scrolled.x());

    // The wheel alone scrolls, it does not zoom.
    const int top = down->value();
    // A negative delta with no modifier scrolls down, so the value grows and the zoom factor stays
    // as it is.
    QWheelEvent plain(at, pages->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(pages, &plain);
    QVERIFY(down->value() > top);
    QCOMPARE(view->zoomFactor(), zoomFactor);

    // A double tap goes back to the fitted width; zooming out stops there.
    QTest::mouseDClick(pages, Qt::LeftButton, {}, at);
    QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    QCOMPARE(sideways->maximum(), 0);
    // A delta of -240 with Ctrl asks to zoom out two notches from the fitted width, and the mode
    // must remain FitToWidth.
    QWheelEvent out(at, pages->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(pages, &out);
    QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    QCOMPARE(sideways->maximum(), 0);
    // After returning to the fitted width, the glyph must be within 2 px of its first height.
    QTRY_VERIFY(std::abs(glyphHeight(view) - fitted) <= 2);
}

void TestQuestionPanel::movieIsPlayedFromACopy()
{
    Fixtures::VideoShape shape;
    shape.frames = 40; // four seconds: it plays on while the test looks
    QVERIFY(Fixtures::writeVideo(HubFixture::unpacked() + u"/res/clip"_s, shape));
    HubFixture::tapAttachment(hub, 3);
    QTRY_VERIFY(hub->questionPanel()->moviePlayer());
    MoviePlayerViewController *player = hub->questionPanel()->moviePlayer();
    // The player gets a copy whose suffix is in capitals, beside the source clip and not the clip
    // itself.
    QVERIFY(player->contentUrl().toLocalFile().endsWith(u"/res/clip.MP4"_s));
    QVERIFY(QFile::exists(player->contentUrl().toLocalFile()));
    QCOMPARE(f->nav->presentedViewController(), static_cast<BaseViewController *>(player));
    QVERIFY(f->hud.contains(ProgressHUD::Kind::Status, u"loading..."_s));

    // Its end closes it, and the hub refreshes as it comes back.
    const int lists = f->server->count(kHandIn);
    player->done();
    QTRY_VERIFY(!f->nav->presentedViewController());
    QTRY_COMPARE(f->server->count(kHandIn), lists + 1);
    QVERIFY(!hub->questionPanel()->moviePlayer());
}

void TestQuestionPanel::missingDocumentSaysSo()
{
    // With the PDF source removed, the viewer shows the not-found message and makes no res/P.pdf.
    QVERIFY(QFile::remove(HubFixture::unpacked() + u"/res/P"_s));
    HubFixture::tapAttachment(hub, 2);
    DocumentViewController *viewer = openedDocument(f->nav);
    QVERIFY(viewer);
    QCOMPARE(viewer->shown(), DocumentViewController::Shown::Message);
    QCOMPARE(viewer->message(), u"文件不存在"_s);
    QVERIFY(!QFile::exists(HubFixture::unpacked() + u"/res/P.pdf"_s));
}

void TestQuestionPanel::officeDocumentWithoutConversion_data()
{
    // An empty script makes the program a path under home that no script is written to.
    QTest::addColumn<QByteArray>("script"); // empty: LibreOffice is not installed
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("not installed") << QByteArray() << 60000;
    QTest::newRow("makes no PDF") << QByteArray("echo 'Error: source file could not be loaded'; exit 0") << 60000;
    // The script takes its last argument, cuts it from "/in/" onward and writes plain text to
    // out/document.pdf, so "/t/in/plan.docx" gives "/t/out/document.pdf".
    QTest::newRow("makes a non-PDF") << QByteArray("for a; do d=$a; done; echo text > \"${d%/in/*}/out/document.pdf\"")
                                     << 60000;
    // The script sleeps for 60 s against a 300 ms limit, so the converter gives up first.
    QTest::newRow("past the time limit") << QByteArray("exec sleep 60") << 300;
}

void TestQuestionPanel::officeDocumentWithoutConversion()
{
    QFETCH(QByteArray, script);
    QFETCH(int, timeoutMs);
    OfficeConverter::defaults().program = script.isEmpty() ? f->home.filePath(u"no-office/soffice"_s)
                                                           : officeStandIn(f->home.path(), u"office"_s, script);
    OfficeConverter::defaults().timeoutMs = timeoutMs;
    HubFixture::tapAttachment(hub, 5);
    DocumentViewController *viewer = openedDocument(f->nav);
    QVERIFY(viewer);
    // The clear message stays, and no copy is left behind.
    QCOMPARE(viewer->shown(), DocumentViewController::Shown::Message);
    // Each of the four rows ends as Unconvertible with the same message, whatever made the
    // conversion fail.
    QCOMPARE(viewer->copyResult(), DocumentFile::CopyResult::Unconvertible);
    QCOMPARE(viewer->message(), u"无法在本设备上打开此类文件（.docx）"_s);
    QVERIFY(!QFile::exists(viewer->viewingCopyPath()));
    QVERIFY(!ProgressHUD::shared().isVisible());
}

void TestQuestionPanel::leavingStopsTheConversion()
{
    // LibreOffice is slow to answer; the teacher goes back meanwhile.
    const QString pidFile = f->home.filePath(u"office.pid"_s);
    OfficeConverter::defaults().program =
        officeStandIn(f->home.path(), u"office-slow"_s, "echo $$ > '" + pidFile.toUtf8() + "'; exec sleep 60");
    HubFixture::tapAttachment(hub, 5);
    QTRY_VERIFY(documentOnTop(f->nav));
    DocumentViewController *viewer = documentOnTop(f->nav);
    // The wait also requires non-empty content, since the file may exist before the id is written
    // into it.
    QTRY_VERIFY(QFile::exists(pidFile) && !readFile(pidFile).trimmed().isEmpty());
    const qint64 pid = readFile(pidFile).trimmed().toLongLong();
    QVERIFY(processRuns(pid));
    QVERIFY(ProgressHUD::shared().isVisible());
    // The viewer shows nothing while the conversion still runs.
    QCOMPARE(viewer->shown(), DocumentViewController::Shown::Nothing);

    Fixture::tap(f->nav->navigationBar()->leftWidget());
    QTRY_COMPARE(f->nav->topViewController(), static_cast<BaseViewController *>(hub));
    // The spinner goes with the screen, and so does LibreOffice.
    QVERIFY(!ProgressHUD::shared().isVisible());
    // Leaving the screen ends the converter process. QTRY allows for the time it takes to exit.
    QTRY_VERIFY(!processRuns(pid));
    QVERIFY(!QFile::exists(HubFixture::unpacked() + u"/res/plan.docx.docx.pdf"_s));
}

void TestQuestionPanel::rmvbOnlyAlerts()
{
    HubFixture::tapAttachment(hub, 4);
    AlertView *alert = AlertView::findOpen(u"暂不支持此格式视频播放"_s);
    QVERIFY(alert);
    QCOMPARE(alert->title(), u"提示"_s);
    QCOMPARE(alert->buttonTitles(), QStringList{u"确定"_s});
    alert->clickButton(u"确定"_s);
    // The short wait lets any deferred opening happen before the test checks that nothing opened.
    QTest::qWait(50);
    QCOMPARE(f->nav->topViewController(), static_cast<BaseViewController *>(hub));
    QVERIFY(!f->nav->presentedViewController());
    QVERIFY(!QFile::exists(HubFixture::unpacked() + u"/res/film.rmvb.rmvb"_s));
}

void TestQuestionPanel::unusableAttachmentsDoNotOpen_data()
{
    QTest::addColumn<QJsonObject>("attachment");
    QTest::addColumn<QString>("error");
    // The first four rows point outside the attachment folder by a relative path, an absolute
    // path, a suffix carrying path segments or a symbolic link, and get one error. Absent files
    // get another.
    QTest::newRow("out of the folder") << resource(u"../88.zip"_s, u"pdf"_s, u"x.pdf"_s) << u"无法打开附件"_s;
    QTest::newRow("absolute") << resource(u"/etc/hostname"_s, u"txt"_s, u"x.txt"_s) << u"无法打开附件"_s;
    QTest::newRow("suffix with a path") << resource(u"res/P"_s, u"pdf/../../x"_s, u"x"_s) << u"无法打开附件"_s;
    QTest::newRow("linked file") << resource(u"res/link.txt"_s, u"txt"_s, u"x.txt"_s) << u"无法打开附件"_s;
    QTest::newRow("missing picture") << resource(u"res/none.png"_s, u"png"_s, u"x.png"_s) << u"文件不存在"_s;
    QTest::newRow("missing movie") << resource(u"res/none.mp3"_s, u"mp3"_s, u"x.mp3"_s) << u"文件不存在"_s;
}

void TestQuestionPanel::unusableAttachmentsDoNotOpen()
{
    QFETCH(QJsonObject, attachment);
    QFETCH(QString, error);
    // The link is made before its target exists and the target is written next. Only the
    // linked-file row uses it.
    QVERIFY(QFile::link(f->home.filePath(u"secret.txt"_s), HubFixture::unpacked() + u"/res/link.txt"_s));
    QVERIFY(writeFile(f->home.filePath(u"secret.txt"_s), "SECRET"));
    // The question is rewritten with this one attachment and reread, so index 0 is the row's
    // attachment.
    f->writeQuestion({attachment});
    hub->readJsonFile();
    HubFixture::tapAttachment(hub, 0);
    QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, error));
    QTest::qWait(50);
    QCOMPARE(f->nav->topViewController(), static_cast<BaseViewController *>(hub));
    QVERIFY(!f->nav->presentedViewController());
    QVERIFY(!hub->questionPanel()->pictureViewer() || !hub->questionPanel()->pictureViewer()->isVisible());
    // The linked file must not have been copied beside the link.
    QVERIFY(!QFile::exists(HubFixture::unpacked() + u"/res/link.txt.txt"_s));
}

QTEST_MAIN(TestQuestionPanel)
#include "tst_questionpanel.moc"
