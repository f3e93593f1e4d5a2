// What the screen tests share: a plain stand-in screen, a log of what the
// progress overlay showed, and the set-up and tear-down of an app pointed
// at a scripted server, with a signed-in session and a window whose
// navigation stack starts with a plain home screen.
#pragma once
#include "platform/ui/BaseViewController.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestServer.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <memory>

class AlertView;
class AppWindow;
class NavigationController;

namespace screen_test {

// A plain screen that stands for the screens below the one under test.
class PlainScreen : public BaseViewController
{
public:
    explicit PlainScreen(const QString &title) { navigationItem()->setTitle(title); }
};

// Everything the progress overlay showed, in order (it hides by itself
// within milliseconds under the shortened delays).
class HudLog : public QObject
{
public:
    HudLog();
    bool contains(ProgressHUD::Kind kind, const QString &text) const { return entries.contains(qMakePair(kind, text)); }
    bool hasKind(ProgressHUD::Kind kind) const;
    QStringList errors() const; // the error texts, in order
    QStringList texts() const;  // every text shown, in order, a repeat shown on from one change to the next once
    QList<QPair<ProgressHUD::Kind, QString>> entries;
};

// Points the app at `server` with its files below `home`, with the app's
// delays shortened and its saved defaults, HTTP cache and notification
// counts fresh.
void pointAppAt(const QString &server, const QString &home);
// A fresh session signed in with `token`.
void signIn(const QString &token, const QString &userName, const QString &userId = QStringLiteral("100001"),
            const QString &account = QString());
// Shows an active app window of `size` whose navigation stack holds plain
// screens with these titles; returns that stack.
NavigationController *openWindow(std::unique_ptr<AppWindow> &window, QSize size = QSize(360, 640),
                                 const QStringList &stack = {QStringLiteral("home")});
// Dismisses open alerts, action sheets and the overlay, closes the window,
// deletes what it left behind and puts the app's delays back.
void closeWindow(std::unique_ptr<AppWindow> &window);
// The titles of the navigation stack, bottom first.
QStringList stackTitles(const NavigationController *nav);
// The last open alert with this title or message.
AlertView *openAlert(const QString &text);
// Types as a keyboard does, one character at a time; any character (the
// test's own keyClicks takes Latin-1 only).
void typeText(QWidget *widget, const QString &text);

// Whether `a` lies within `tolerance` of `b`: the sum of the red, green and
// blue differences.
bool colourNear(const QColor &a, const QColor &b, int tolerance = 30);
// The number of pixels of `image` within `tolerance` of `colour`.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 30);
// The part of `ground` that `part` (one of its descendants) covers, as
// `ground` draws it: on an opaque ground a transparent part shows what lies
// under it.
QImage drawnAt(QWidget *ground, const QWidget *part);
// The right button of the navigation bar's current item, as the bar draws
// it (null image without one).
QImage drawnRightButton(const NavigationController *nav);

// The usual screen test's state: a scripted server, a home folder, the app
// pointed at both, and (once opened) the window. Torn down in that order's
// reverse, the window first.
class ScreenFixture
{
public:
    ScreenFixture() { pointAppAt(server.baseUrl(), home.path()); }
    ~ScreenFixture() { closeWindow(window); }
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    void openWindow(QSize size = QSize(360, 640), const QStringList &stack = {QStringLiteral("home")})
    {
        nav = screen_test::openWindow(window, size, stack);
    }
    QStringList stackTitles() const { return screen_test::stackTitles(nav); }

    TestServer server;
    QTemporaryDir home;
    std::unique_ptr<AppWindow> window;
    NavigationController *nav = nullptr;
    HudLog hud;
};

} // namespace screen_test
