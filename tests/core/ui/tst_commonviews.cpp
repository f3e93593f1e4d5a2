// The shared screen furniture: the picture viewer's zoom, pan and close, and
// how it covers its host and takes the keys; the status window's timing, the web page's title and reloads, the base
// screen's background, what the factories build, and server text in them
// shown as it is.
#include "core/ui/Common.h"
#include "core/ui/CommonStatusBar.h"
#include "core/ui/HtmlViewViewController.h"
#include "core/ui/MyClass.h"
#include "core/ui/RootViewController.h"
#include "core/ui/ScanImageView.h"
#include "core/ui/TitleButtonView.h"
#include "core/ui/ZoomImageView.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/ViewerSlide.h"
#include "support/ui/LabelInk.h"
#include "support/ui/Pointer.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

namespace {

using screen_test::ViewerHost;

class Plain : public BaseViewController
{
public:
    explicit Plain(const QString &title) { navigationItem()->setTitle(title); }
};

// A screen with a text input along its bottom that rides on the keyboard:
// it moves up by the keyboard's height while the keyboard is up.
class TypingScreen : public BaseViewController
{
public:
    TypingScreen() : field(new QLineEdit(this))
    {
        Keyboard &keyboard = Keyboard::shared();
        connect(&keyboard, &Keyboard::keyboardWillShow, this,
                [this](const QRect &frame, int) { move(x(), -frame.height()); });
        connect(&keyboard, &Keyboard::keyboardWillHide, this, [this](const QRect &, int) { move(x(), 0); });
    }
    QLineEdit *field;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        BaseViewController::resizeEvent(event);
        field->setGeometry(0, height() - 44, width(), 44);
    }
};

// A screen that sets a dark background while loading.
class DarkRoot : public RootViewController
{
public:
    void viewDidLoad() override
    {
        RootViewController::viewDidLoad();
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::darkBlue);
        setPalette(pal);
    }
};

bool writePage(const QString &path, const QString &title)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body>page</body></html>")
                             .arg(title);
    return f.write(html.toUtf8()) > 0;
}

void flushDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestCommonViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pinchZoomsBelowTwoOnly();
    void panAtRestSpringsBack();
    void panKeepsEdgesInside();
    void dragWithTheMouseAndTapToClose();
    void closedViewerKeepsItsZoomAndForgetsAGoneDelegate();
    void plainViewerHasNoPictureView();
    void viewerCoversItsHostAndTakesTheKeys_data();
    void viewerCoversItsHostAndTakesTheKeys();

    void statusWindowShowsTextAfterItsAnimation();
    void statusWindowHidesAfterItsFade();
    void showDuringAFadeKeepsTheWindow();
    void replacedMessageLeavesNoTrace();

    void webPageTakesThePageTitleAndReloads();
    void rootScreenTurnsWhiteOnEveryAppearance();

    void barButtons();
    void badge_data();
    void badge();
    void checkMarksAndNamedImages();
    void attachmentTile();
    void labelAndImageViewFactories();
    void serverTextShowsAsTyped_data();
    void serverTextShowsAsTyped();

private:
    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
    QTemporaryDir m_dir;
};

void TestCommonViews::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Dispatch::setDelayScale(0.05);
}

void TestCommonViews::init()
{
    m_window = std::make_unique<AppWindow>(QSize(320, 568));
    m_nav = new NavigationController(new Plain(QStringLiteral("home")));
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestCommonViews::cleanup()
{
    m_window.reset();
    flushDeletes();
}

void TestCommonViews::pinchZoomsBelowTwoOnly()
{
    ViewerHost host;
    ScanImageView viewer(QRect(0, 0, 320, 480), &host);
    QCOMPARE(viewer.scale(), 1.0f);
    QCOMPARE(viewer.imageV()->frame(), QRectF(0, 0, 320, 480));

    viewer.pinchGesture(Qt::GestureStarted, 1.5); // only a changing pinch zooms
    QCOMPARE(viewer.scale(), 1.0f);
    viewer.pinchGesture(Qt::GestureUpdated, 1.5);
    QCOMPARE(viewer.scale(), 1.5f);
    QCOMPARE(viewer.imageV()->frame(), QRectF(-80, -120, 480, 720)); // about the centre
    viewer.pinchGesture(Qt::GestureUpdated, 1.5);                    // 2.25 would pass 2.0
    QCOMPARE(viewer.scale(), 1.5f);
    QCOMPARE(viewer.imageV()->frame().size(), QSizeF(480, 720));
    viewer.pinchGesture(Qt::GestureUpdated, 1.3); // 1.95 is still below 2.0
    QCOMPARE(viewer.scale(), 1.95f);

    // Inwards there is no lower limit.
    ScanImageView other(QRect(0, 0, 320, 480), &host);
    other.pinchGesture(Qt::GestureUpdated, 0.5);
    other.pinchGesture(Qt::GestureUpdated, 0.5);
    QCOMPARE(other.scale(), 0.25f);
    QCOMPARE(other.imageV()->frame(), QRectF(120, 180, 80, 120));
}

void TestCommonViews::panAtRestSpringsBack()
{
    ViewerHost host;
    ScanImageView viewer(QRect(0, 0, 320, 480), &host);
    viewer.pinchGesture(Qt::GestureUpdated, 0.5);
    viewer.panGes(Qt::GestureUpdated, QPointF(40, 40));
    QTRY_COMPARE(viewer.imageV()->frame(), QRectF(0, 0, 320, 480));
    QVERIFY(viewer.imageV()->transform().isIdentity());
    QCOMPARE(viewer.scale(), 0.5f); // the zoom factor is kept
}

void TestCommonViews::panKeepsEdgesInside()
{
    ViewerHost host;
    ScanImageView viewer(QRect(0, 0, 320, 480), &host);
    viewer.pinchGesture(Qt::GestureUpdated, 1.5);
    ZoomImageView *image = viewer.imageV();

    // A move within the edges just moves (by the zoomed distance).
    viewer.panGes(Qt::GestureStarted, QPointF(20, 0));
    QCOMPARE(image->frame(), QRectF(-50, -120, 480, 720));
    // Dragging right until the left edge comes inside: left edge at 0.
    viewer.panGes(Qt::GestureUpdated, QPointF(100, 0));
    QCOMPARE(image->frame(), QRectF(0, -120, 480, 720));
    // Dragging down until the top edge comes inside: top at 0.
    viewer.panGes(Qt::GestureUpdated, QPointF(0, 200));
    QCOMPARE(image->frame(), QRectF(0, 0, 480, 720));
    // Far left and far up: right and bottom edges meet the viewer's.
    viewer.panGes(Qt::GestureUpdated, QPointF(-1000, -1000));
    QCOMPARE(image->frame(), QRectF(-160, -240, 480, 720));
    // With the bottom edge inside, any move that is not the top rule aligns it.
    viewer.panGes(Qt::GestureUpdated, QPointF(0, -5));
    QCOMPARE(image->frame(), QRectF(-160, -240, 480, 720));
    viewer.panGes(Qt::GestureUpdated, QPointF(0, 4));
    QCOMPARE(image->frame(), QRectF(-160, -234, 480, 720));
    // An ended pan does nothing.
    viewer.panGes(Qt::GestureFinished, QPointF(50, 50));
    QCOMPARE(image->frame(), QRectF(-160, -234, 480, 720));
}

void TestCommonViews::dragWithTheMouseAndTapToClose()
{
    ViewerHost host;
    QWidget *screen = m_nav->topViewController();
    auto *viewer = new ScanImageView(QRect(0, 0, screen->width(), screen->height()), &host, screen);
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    viewer->imageV()->setImage(picture);
    viewer->show();
    viewer->raise();
    QVERIFY(QTest::qWaitForWindowExposed(viewer));
    // The picture fits inside, centred, on black.
    const QImage shot = viewer->grab().toImage();
    QCOMPARE(shot.pixelColor(viewer->width() / 2, viewer->height() / 2), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(viewer->width() / 2, 5), QColor(Qt::black));

    // The wheel zooms; a drag moves the zoomed picture.
    QWheelEvent wheel(QPointF(100, 100), viewer->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer, &wheel);
    QCOMPARE(viewer->scale(), 1.2f);
    const QRectF zoomed = viewer->imageV()->frame();
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(viewer, QPoint(90, 100));
    QTest::mouseMove(viewer, QPoint(80, 100));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(80, 100));
    QVERIFY(viewer->imageV()->frame().x() < zoomed.x());
    QCOMPARE(host.removed, 0); // a drag is no tap

    // A tap slides the viewer one height down, then tells the host.
    const QRect before = viewer->geometry();
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(50, 50));
    QTRY_COMPARE(host.removed, 1);
    QCOMPARE(viewer->geometry(), QRect(before.x(), before.height(), before.width(), before.height()));
}

void TestCommonViews::closedViewerKeepsItsZoomAndForgetsAGoneDelegate()
{
    auto host = std::make_unique<ViewerHost>();
    ScanImageView viewer(QRect(0, 0, 320, 480), host.get());
    viewer.pinchGesture(Qt::GestureUpdated, 1.5);
    viewer.panGes(Qt::GestureUpdated, QPointF(-10, -10));
    const QRectF zoomed = viewer.imageV()->frame();
    viewer.tap();
    QTRY_COMPARE(host->removed, 1);
    // Shown again by the host: zoom and offset are as they were.
    viewer.setGeometry(0, 0, 320, 480);
    QCOMPARE(viewer.scale(), 1.5f);
    QCOMPARE(viewer.imageV()->frame(), zoomed);

    // A host that is gone before the slide ends is not called.
    viewer.setGeometry(0, 0, 320, 480);
    viewer.tap();
    host.reset();
    QCOMPARE(viewer.delegate(), nullptr);
    QTRY_COMPARE(viewer.geometry(), QRect(0, 480, 320, 480));
    QCoreApplication::processEvents();
}

void TestCommonViews::plainViewerHasNoPictureView()
{
    ScanImageView viewer;
    QCOMPARE(viewer.imageV(), nullptr);
    QCOMPARE(viewer.delegate(), nullptr);
    viewer.pinchGesture(Qt::GestureUpdated, 1.5);
    viewer.panGes(Qt::GestureUpdated, QPointF(5, 5));
    viewer.tap();
    QCOMPARE(viewer.scale(), 1.0f);
}

void TestCommonViews::viewerCoversItsHostAndTakesTheKeys_data()
{
    QTest::addColumn<bool>("typing");
    QTest::newRow("input typing as it comes") << true;
    QTest::newRow("input idle") << false;
}

// Shown over a screen, the viewer covers the screen's whole area while it
// is up, as the screen grows and shrinks with its navigation bar, with the
// zoomed picture kept about its centre. Keys reach nothing under it. Once
// it has gone, the input that was typing types again with its screen
// raised above the keyboard; an idle one stays idle.
void TestCommonViews::viewerCoversItsHostAndTakesTheKeys()
{
    QFETCH(bool, typing);
    auto *screen = new TypingScreen;
    m_nav->pushViewController(screen, false);
    QLineEdit *field = screen->field;
    Keyboard &keyboard = Keyboard::shared();
    QWindow *window = m_window->windowHandle();
    if (typing) {
        screen_test::tapAt(field, field->rect().center());
        QTest::keyClick(window, 'a');
        QTRY_VERIFY(keyboard.isVisible());
        QTRY_COMPARE(screen->y(), -keyboard.frame().height());
    }
    const QString typed = field->text();

    ViewerHost host;
    auto *viewer = new ScanImageView(QRect(0, screen->height(), screen->width(), screen->height()), &host, screen);
    viewer->pinchGesture(Qt::GestureUpdated, 1.5);
    viewer->showOver(screen, ScanImageView::Bar::Hidden);
    QVERIFY(!field->hasFocus());
    QTRY_VERIFY(m_nav->isNavigationBarHidden());
    QVERIFY(!keyboard.isVisible());
    QCOMPARE(screen->y(), 0);
    QCOMPARE(screen->height(), m_nav->height());
    QCOMPARE(viewer->geometry(), screen->rect());
    const QSizeF up = viewer->size();
    QCOMPARE(viewer->imageV()->frame(), QRectF(-up.width() / 4, -up.height() / 4, up.width() * 1.5, up.height() * 1.5));
    // Whoever shows the bar meanwhile, the screen shrinks and the viewer with it.
    m_nav->setNavigationBarHidden(false);
    QCOMPARE(viewer->geometry(), screen->rect());
    m_nav->setNavigationBarHidden(true);
    QCOMPARE(viewer->geometry(), screen->rect());
    QCOMPARE(viewer->imageV()->frame(), QRectF(-up.width() / 4, -up.height() / 4, up.width() * 1.5, up.height() * 1.5));

    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, 'x');
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(); // what the focus changes set off has run
    QCOMPARE(field->text(), typed);
    QVERIFY(!field->hasFocus());
    QVERIFY(!keyboard.isVisible());

    screen_test::tapAt(viewer, viewer->rect().center());
    QTRY_COMPARE(host.removed, 1);
    QVERIFY(!viewer->isVisible());
    QVERIFY(!m_nav->isNavigationBarHidden());
    QCOMPARE(viewer->scale(), 1.5f);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(field->hasFocus(), typing);
    QCOMPARE(keyboard.isVisible(), typing);
    QTRY_COMPARE(screen->y(), typing ? -keyboard.frame().height() : 0);
    QTest::keyClick(window, 'b');
    QCOMPARE(field->text(), typing ? QStringLiteral("ab") : QString());
}

void TestCommonViews::statusWindowShowsTextAfterItsAnimation()
{
    CommonStatusBar *bar = CommonStatusBar::shareStatusBar();
    QCOMPARE(CommonStatusBar::shareStatusBar(), bar);
    QVERIFY(bar->isHidden());

    const QString text = QStringLiteral("正在下载小明作业:50%！剩余2个学生未下载！");
    QElapsedTimer clock;
    clock.start();
    bar->showStatusMessage(text);
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->alpha(), 0.8);
    QWidget *strip = bar->statusWindow();
    QVERIFY(strip);
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->parentWidget(), m_window->statusArea());
    QCOMPARE(strip->geometry(), QRect(0, 0, 320, AppWindow::statusBarHeight()));
    QCOMPARE(bar->MesStatusLabel()->text(), QString()); // not before the animation has run
    QTRY_COMPARE(bar->MesStatusLabel()->text(), text);
    QVERIFY(clock.elapsed() >= Dispatch::scaled(500) * 9 / 10);
    QCOMPARE(bar->MesStatusLabel()->alignment(), Qt::AlignCenter);

    // A later message replaces the text, again after the animation.
    bar->showStatusMessage(QStringLiteral("下载完成，刷新列表..."));
    QCOMPARE(bar->MesStatusLabel()->text(), text);
    QTRY_COMPARE(bar->MesStatusLabel()->text(), QStringLiteral("下载完成，刷新列表..."));

    bar->hide();
    QTRY_VERIFY(bar->isHidden());
}

void TestCommonViews::statusWindowHidesAfterItsFade()
{
    CommonStatusBar *bar = CommonStatusBar::shareStatusBar();
    bar->showStatusMessage(QStringLiteral("正在上传"));
    QTRY_COMPARE(bar->text(), QStringLiteral("正在上传"));

    QElapsedTimer clock;
    clock.start();
    bar->hide();
    QVERIFY(!bar->isHidden()); // fading
    QVERIFY(bar->statusWindow()->isVisible());
    QTRY_VERIFY(bar->isHidden());
    QVERIFY(clock.elapsed() >= Dispatch::scaled(500) * 9 / 10);
    QVERIFY(!bar->statusWindow()->isVisible());
    QCOMPARE(bar->MesStatusLabel()->text(), QString());
    QCOMPARE(bar->alpha(), 0.0);
}

void TestCommonViews::showDuringAFadeKeepsTheWindow()
{
    CommonStatusBar *bar = CommonStatusBar::shareStatusBar();
    bar->showStatusMessage(QStringLiteral("first"));
    QTRY_COMPARE(bar->text(), QStringLiteral("first"));
    bar->hide();
    QSignalSpy shown(bar, &CommonStatusBar::textShown);
    bar->showStatusMessage(QStringLiteral("second")); // a new job starts while the window fades
    // Its text comes after the fade's end was due (both wait as long, the
    // fade's from earlier): that end left the window alone.
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(!bar->isHidden());
    QVERIFY(bar->statusWindow()->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("second"));
    QCOMPARE(bar->alpha(), 0.8);
    bar->hide();
    QTRY_VERIFY(bar->isHidden());
}

void TestCommonViews::replacedMessageLeavesNoTrace()
{
    // What the window shows on the screen (its drawn pixels, not a fresh rendering).
    const auto onScreen = [this] {
        return m_window->windowHandle()->screen()->grabWindow(m_window->winId()).toImage();
    };
    CommonStatusBar *bar = CommonStatusBar::shareStatusBar();
    const QString first = QStringLiteral("正在下载杨梓萱作业:60%！剩余1个学生未下载！");
    const QString second = QStringLiteral("刷新");
    bar->showStatusMessage(first);
    QTRY_COMPARE(bar->MesStatusLabel()->text(), first);
    QVERIFY(!onScreen().isNull());
    bar->showStatusMessage(second);
    QTRY_COMPARE(bar->MesStatusLabel()->text(), second);

    // Left and right of the new, short text the strip is plain: nothing of
    // the old, long one shows through.
    const QRect strip = bar->statusWindow()->geometry();
    const int textWidth = QFontMetrics(bar->MesStatusLabel()->font()).horizontalAdvance(second);
    const int textLeft = strip.center().x() - textWidth / 2 - 4, textRight = strip.center().x() + textWidth / 2 + 4;
    const auto plainAround = [&] {
        const QImage shot = onScreen();
        const qreal dpr = shot.devicePixelRatio();
        const QRgb background = shot.pixel(int(2 * dpr), int(strip.center().y() * dpr));
        for (int y = strip.top() + 1; y < strip.bottom(); ++y)
            for (int x = strip.left() + 1; x < strip.right(); ++x)
                if ((x < textLeft || x > textRight) && shot.pixel(int(x * dpr), int(y * dpr)) != background)
                    return false;
        return true;
    };
    QTRY_VERIFY(plainAround());
    bar->hide();
    QTRY_VERIFY(bar->isHidden());
}

void TestCommonViews::webPageTakesThePageTitleAndReloads()
{
    const QString path = m_dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writePage(path, QStringLiteral("第一页")));
    auto *page = new HtmlViewViewController;
    page->initUrl(QUrl::fromLocalFile(path));
    m_nav->pushViewController(page, true);
    QCOMPARE(page->HtmlUrl(), QUrl::fromLocalFile(path));
    QVERIFY(page->HtmlWebView());
    QTRY_COMPARE_WITH_TIMEOUT(page->navigationItem()->title(), QStringLiteral("第一页"), 20000);
    QCOMPARE(m_nav->navigationBar()->titleText(), QStringLiteral("第一页"));
    QCOMPARE(page->HtmlWebView()->size(), page->size());

    // Coming back from a screen pushed over it loads the page again.
    m_nav->pushViewController(new Plain(QStringLiteral("over")), false);
    QVERIFY(writePage(path, QStringLiteral("第二页")));
    m_nav->popViewController(false);
    QTRY_COMPARE_WITH_TIMEOUT(page->navigationItem()->title(), QStringLiteral("第二页"), 20000);

    // The back button is the common one and pops the page.
    auto *back = qobject_cast<QPushButton *>(page->navigationItem()->leftBarButton());
    QVERIFY(back);
    QCOMPARE(back->property("imageName").toString(), QStringLiteral("NavBtn_back.png"));
    QCOMPARE(m_nav->navigationBar()->leftWidget(), back);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
}

void TestCommonViews::rootScreenTurnsWhiteOnEveryAppearance()
{
    auto *screen = new DarkRoot;
    m_nav->pushViewController(screen, false);
    QCOMPARE(screen->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(screen->autoFillBackground());
    screen->setPalette(QPalette(Qt::darkBlue));
    m_nav->pushViewController(new Plain(QStringLiteral("over")), false);
    m_nav->popViewController(false);
    QCOMPARE(screen->palette().color(QPalette::Window), QColor(Qt::white));
}

void TestCommonViews::barButtons()
{
    std::unique_ptr<QPushButton> back(Common::GetButtonWithPic(QStringLiteral("NavBtn_back.png")));
    QCOMPARE(back->geometry(), QRect(0, 0, 20, 20));
    QVERIFY(back->parent() == nullptr);
    std::unique_ptr<QPushButton> missing(Common::GetButtonWithPic(QStringLiteral("no-such.png")));
    QCOMPARE(missing->geometry(), QRect(0, 0, 20, 20));
    // The picture is the button's background: a white chevron, left of centre.
    const QImage withPic = back->grab().toImage();
    const QImage without = missing->grab().toImage();
    QCOMPARE(withPic.size(), QSize(20, 20));
    QCOMPARE(withPic.pixelColor(6, 10), QColor(Qt::white));
    QVERIFY(without.pixelColor(6, 10) != QColor(Qt::white));
    QSignalSpy clicked(back.get(), &QPushButton::clicked);
    back->show();
    QTest::mouseClick(back.get(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);

    std::unique_ptr<QPushButton> next(Common::GetButtonWithName(QStringLiteral("下一个"), Qt::white));
    QCOMPARE(next->geometry(), QRect(0, 0, 67, 23));
    auto *label = next->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("下一个"));
    QCOMPARE(label->geometry(), QRect(0, 0, 67, 23));
    QVERIFY(label->alignment() & Qt::AlignRight);
    QCOMPARE(label->font().pixelSize(), 18);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
}

void TestCommonViews::badge_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("shown");
    QTest::newRow("0") << QStringLiteral("0") << false;
    QTest::newRow("-2") << QStringLiteral("-2") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("letters") << QStringLiteral("abc") << false;
    QTest::newRow("3") << QStringLiteral("3") << true;
    QTest::newRow("12") << QStringLiteral("12") << true;
}

void TestCommonViews::badge()
{
    QFETCH(QString, count);
    QFETCH(bool, shown);
    QWidget parent;
    QLabel *badge = Common::GetBadge(count, Qt::red);
    QCOMPARE(badge->geometry(), QRect(0, 0, 20, 20));
    QCOMPARE(badge->text(), count);
    QCOMPARE(badge->font().pixelSize(), 13);
    badge->setParent(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(badge->isVisible(), shown);
    if (shown) {
        const QImage shot = parent.grab().toImage();
        QCOMPARE(shot.pixelColor(10, 1), QColor(Qt::red)); // the disc
        QVERIFY(shot.pixelColor(1, 1) != QColor(Qt::red)); // its round edge
    }
}

void TestCommonViews::checkMarksAndNamedImages()
{
    const QImage yes = Common::GetYesNoPic(true);
    const QImage no = Common::GetYesNoPic(false);
    QVERIFY(!yes.isNull());
    QVERIFY(!no.isNull());
    QVERIFY(yes != no);
    QCOMPARE(yes, CommonTools::imageNamed(QStringLiteral("Btn_yes.png")));
    QVERIFY(!CommonTools::imageNamed(QStringLiteral("movie_thumb")).isNull()); // found without ".png"
    QCOMPARE(Common::GetPicWithName(QStringLiteral("Btn_yes.png"), 22, 0).size(), QSize(22, 22));
    QVERIFY(Common::GetPicWithName(QStringLiteral("no-such.png"), 22, 0).isNull());
    const QImage dot = Common::createImageWithColor(QColor(1, 2, 3));
    QCOMPARE(dot.size(), QSize(1, 1));
    QCOMPARE(dot.pixelColor(0, 0), QColor(1, 2, 3));
}

void TestCommonViews::attachmentTile()
{
    QImage icon(10, 10, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    std::unique_ptr<QWidget> tile(
        Common::resourceItem(QVariant(), icon, QStringLiteral("第一单元.doc"), QRectF(5, 50, 300, 45)));
    QCOMPARE(tile->geometry(), QRect(5, 50, 300, 45));
    auto *iconView = tile->findChild<QLabel *>(QStringLiteral("icon"));
    auto *title = tile->findChild<QLabel *>(QStringLiteral("title"));
    QVERIFY(iconView && title);
    QCOMPARE(iconView->geometry(), QRectF(10, 7.5, 30, 30).toRect());
    QCOMPARE(title->geometry(), QRect(44, 0, 190, 45));
    QCOMPARE(title->text(), QStringLiteral("第一单元.doc"));
    QCOMPARE(title->font().pixelSize(), 13);
    // A long title shrinks to fit.
    const QString longTitle(60, QLatin1Char('W'));
    std::unique_ptr<QWidget> crowded(Common::resourceItem(QVariant(), icon, longTitle, QRectF(0, 0, 300, 45)));
    auto *crowdedTitle = crowded->findChild<QLabel *>(QStringLiteral("title"));
    QVERIFY(crowdedTitle->font().pixelSize() < 13);
}

void TestCommonViews::labelAndImageViewFactories()
{
    QWidget parent;
    auto *first = new QLabel(&parent);
    QFont font;
    font.setPixelSize(15);
    QLabel *label = MyClass::createLabelWithFrame(QRect(1, 2, 100, 20), Qt::transparent, QStringLiteral("语文"), 1,
                                                  Qt::gray, font, &parent);
    QCOMPARE(label->parentWidget(), &parent);
    QCOMPARE(parent.children().last(), label); // the top child
    QCOMPARE(label->geometry(), QRect(1, 2, 100, 20));
    QCOMPARE(label->text(), QStringLiteral("语文"));
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::gray));
    QCOMPARE(label->font().pixelSize(), 15);
    first->raise();
    QLabel *right = MyClass::createLabelWithFrame(QRect(), Qt::white, QString(), 2, Qt::black, font, &parent);
    QVERIFY(right->alignment() & Qt::AlignRight);
    QCOMPARE(parent.children().last(), right); // on top, though another view was raised before

    QLabel *image = MyClass::createImageViewWithFrame(QRect(0, 0, 30, 30), QStringLiteral("Btn_no.png"), &parent);
    QCOMPARE(image->parentWidget(), &parent);
    QCOMPARE(image->geometry(), QRect(0, 0, 30, 30));
    QVERIFY(!image->pixmap().isNull());
    QLabel *empty = MyClass::createImageViewWithFrame(QRect(0, 0, 30, 30), QString(), &parent);
    QVERIFY(empty->pixmap().isNull());
    QCOMPARE(MyClass::getTimeStringFrom(QDateTime::fromSecsSinceEpoch(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                        QStringLiteral("beijing")),
             QStringLiteral("1970-01-01 08:00:00"));
}

void TestCommonViews::serverTextShowsAsTyped_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("words"); // what a label reading markup draws
    QTest::newRow("title button") << QStringLiteral("title") << QStringLiteral("<b>大班</b>") << QStringLiteral("大班");
    QTest::newRow("label factory") << QStringLiteral("label")
                                   << QStringLiteral("<a href=\"http://127.0.0.2/\">王小明</a>")
                                   << QStringLiteral("王小明");
    QTest::newRow("attachment tile") << QStringLiteral("tile")
                                     << QStringLiteral("<img src=\"http://127.0.0.2/x.png\">第一单元教案.doc")
                                     << QStringLiteral("第一单元教案.doc");
    QTest::newRow("status window") << QStringLiteral("status")
                                   << QStringLiteral("正在下载<font color=\"red\">小明</font>作业")
                                   << QStringLiteral("正在下载小明作业");
}

// Class names, children's names and attachment names come from the server:
// markup in them shows as its characters, never as bold, a link or a picture.
void TestCommonViews::serverTextShowsAsTyped()
{
    QFETCH(QString, view);
    QFETCH(QString, text);
    QFETCH(QString, words);
    QWidget parent;
    parent.resize(320, 100);
    std::unique_ptr<QWidget> tile;
    QLabel *label = nullptr;
    if (view == QLatin1String("title")) {
        auto *title = new TitleButtonView(QRect(0, 0, 320, 44), nullptr, &parent);
        title->Title(text);
        label = title->titleText();
    } else if (view == QLatin1String("label")) {
        QFont font;
        font.setPixelSize(15);
        // The callers fill the label later, as a cell does with its child.
        label = MyClass::createLabelWithFrame(QRect(0, 0, 300, 20), Qt::transparent, QString(), 0, Qt::black, font,
                                              &parent);
        label->setText(text);
    } else if (view == QLatin1String("tile")) {
        QImage icon(10, 10, QImage::Format_RGB32);
        icon.fill(Qt::blue);
        tile.reset(Common::resourceItem(QVariant(), icon, text, QRectF(0, 0, 300, 45)));
        label = tile->findChild<QLabel *>(QStringLiteral("title"));
    } else {
        CommonStatusBar *bar = CommonStatusBar::shareStatusBar();
        bar->showStatusMessage(text);
        QTRY_COMPARE(bar->MesStatusLabel()->text(), text);
        label = bar->MesStatusLabel();
    }
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Drawn with its tags: far wider than the words alone.
    const int drawn = screen_test::inkWidth(label);
    const int wordsWidth = QFontMetrics(label->font()).horizontalAdvance(words);
    QVERIFY2(drawn > wordsWidth * 3 / 2,
             qPrintable(QStringLiteral("%1 px drawn, %2 px of words").arg(drawn).arg(wordsWidth)));
    if (view == QLatin1String("status")) {
        CommonStatusBar::shareStatusBar()->hide();
        QTRY_VERIFY(CommonStatusBar::shareStatusBar()->isHidden());
    }
}

QTEST_MAIN(TestCommonViews)
#include "tst_commonviews.moc"
