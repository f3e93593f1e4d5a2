/*
 * Implements the screen-test helpers. The HUD log listens to the shared overlay's change signal.
 * Set-up points the app's settings at the test server and shortens its dispatch delays. openWindow
 * builds a window whose navigation stack holds plain screens, and closeWindow dismisses sheets,
 * alerts and the overlay before destroying the window and flushing deferred deletes. pointAppAt
 * runs before openWindow, and closeWindow puts back the delay scale that pointAppAt lowered.
 */
#include "ScreenFixture.h"

#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QKeyEvent>

namespace screen_test {

HudLog::HudLog()
{
    // Hidden states are skipped, so only what was shown is logged; with this object as the
    // context, the connection ends when the log is destroyed.
    connect(&ProgressHUD::shared(), &ProgressHUD::changed, this, [this] {
        const ProgressHUD &hud = ProgressHUD::shared();
        if (hud.kind() != ProgressHUD::Kind::Hidden)
            entries.append({hud.kind(), hud.text()});
    });
}

bool HudLog::hasKind(ProgressHUD::Kind kind) const
{
    for (const auto &entry : entries)
        if (entry.first == kind)
            return true;
    return false;
}

QStringList HudLog::errors() const
{
    QStringList texts;
    for (const auto &entry : entries)
        if (entry.first == ProgressHUD::Kind::Error)
            texts << entry.second;
    return texts;
}

QStringList HudLog::texts() const
{
    QStringList texts;
    for (const auto &entry : entries)
        if (texts.isEmpty() || texts.last() != entry.second)
            texts << entry.second;
    return texts;
}

void pointAppAt(const QString &server, const QString &home)
{
    AppSettings &settings = AppSettings::instance();
    settings.server = server;
    settings.home = home;
    // Defaults, HTTP cache and notification counts are reset only after the new server and home
    // are in the settings.
    UserDefaults::standard().reload();
    HttpClient::resetCache();
    // Shortens the app's timed waits for the test; closeWindow sets the scale back to 1.0.
    Dispatch::setDelayScale(0.01);
    NotificationCenter::defaultCenter().resetCounts();
}

void signIn(const QString &token, const QString &userName, const QString &userId, const QString &account)
{
    Helper &session = Helper::shareHelper();
    // Assigning a default-constructed Helper clears every field of the shared session first, so
    // nothing from an earlier sign-in stays.
    session = Helper();
    session.tokenId = token;
    session.userName = userName;
    session.userId = userId;
    session.account = account;
}

NavigationController *openWindow(std::unique_ptr<AppWindow> &window, QSize size, const QStringList &stack)
{
    window = std::make_unique<AppWindow>(size);
    // With an empty list, value(0) gives an empty title, so a root screen always exists.
    auto *nav = new NavigationController(new PlainScreen(stack.value(0)));
    window->setRootViewController(nav);
    // Pushed without animation, so the whole stack is in place when the function returns.
    for (const QString &title : stack.mid(1))
        nav->pushViewController(new PlainScreen(title), false);
    window->show();
    // Making the window active lets its widgets take focus and receive key events.
    QApplication::setActiveWindow(window.get());
    return nav;
}

void closeWindow(std::unique_ptr<AppWindow> &window)
{
    for (ActionSheet *sheet : ActionSheet::openSheets())
        sheet->dismiss();
    for (AlertView *alert : AlertView::openAlerts())
        alert->dismiss();
    ProgressHUD::dismiss();
    window.reset();
    // processEvents alone leaves deleteLater'd objects alive; sending DeferredDelete deletes them
    // now, before the next test starts.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Dispatch::setDelayScale(1.0);
}

QStringList stackTitles(const NavigationController *nav)
{
    QStringList titles;
    for (BaseViewController *screen : nav->viewControllers())
        titles << screen->navigationItem()->title();
    return titles;
}

AlertView *openAlert(const QString &text)
{
    AlertView *found = nullptr;
    for (AlertView *alert : AlertView::openAlerts())
        if (alert->title() == text || alert->message() == text)
            found = alert;
    return found;
}

void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // Key code 0 with the character as the event text, so any character can be typed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

bool colourNear(const QColor &a, const QColor &b, int tolerance)
{
    // Alpha is ignored. For example, (100, 100, 100) against (110, 90, 105) sums 10 + 10 + 5 = 25,
    // within the default of 30.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= tolerance;
}

int pixelsNear(const QImage &image, const QColor &colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colourNear(image.pixelColor(x, y), colour, tolerance))
                ++n;
    return n;
}

QImage drawnAt(QWidget *ground, const QWidget *part)
{
    // The part's origin is mapped into ground's coordinates, and ground is grabbed over that
    // rectangle, so what ground paints beneath the part shows through it.
    return ground->grab(QRect(part->mapTo(ground, QPoint(0, 0)), part->size())).toImage();
}

QImage drawnRightButton(const NavigationController *nav)
{
    NavigationBar *bar = nav->navigationBar();
    QWidget *button = bar->rightWidget();
    return button ? drawnAt(bar, button) : QImage();
}

} // namespace screen_test
