// Shared set-up of the account-page tests: a scripted server, a home
// folder, a signed-in session and an app window whose navigation stack
// starts as [home, settings], the way the settings page reaches the
// account pages.
#pragma once
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace account_test {

inline const QString kToken = QStringLiteral("tok-7f3a");

// A plain screen that stands for the home screen and the settings page.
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
    HudLog()
    {
        connect(&ProgressHUD::shared(), &ProgressHUD::changed, this, [this] {
            const ProgressHUD &hud = ProgressHUD::shared();
            if (hud.kind() != ProgressHUD::Kind::Hidden)
                entries.append({hud.kind(), hud.text()});
        });
    }
    bool contains(ProgressHUD::Kind kind, const QString &text) const { return entries.contains(qMakePair(kind, text)); }
    bool hasKind(ProgressHUD::Kind kind) const
    {
        for (const auto &entry : entries)
            if (entry.first == kind)
                return true;
        return false;
    }
    QList<QPair<ProgressHUD::Kind, QString>> entries;
};

// Every log line written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString all() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        s_lines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
    }
    inline static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class Fixture
{
public:
    Fixture()
    {
        AppSettings &settings = AppSettings::instance();
        settings.server = server.baseUrl();
        settings.home = home.path();
        settings.photosDir = home.filePath(QStringLiteral("photos"));
        UserDefaults::standard().reload();
        HttpClient::resetCache();
        Dispatch::setDelayScale(0.01);
        NotificationCenter::defaultCenter().resetCounts();

        Helper &session = Helper::shareHelper();
        session = Helper();
        session.tokenId = kToken;
        session.userName = QStringLiteral("李晓梅");
        session.userId = QStringLiteral("100001");
        session.account = QStringLiteral("t01");

        window = std::make_unique<AppWindow>(QSize(360, 640));
        nav = new NavigationController(new PlainScreen(QStringLiteral("home")));
        window->setRootViewController(nav);
        nav->pushViewController(new PlainScreen(QStringLiteral("settings")), false);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    ~Fixture()
    {
        for (AlertView *alert : AlertView::openAlerts())
            alert->dismiss();
        ProgressHUD::dismiss();
        window.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Dispatch::setDelayScale(1.0);
    }

    static QByteArray json(const char *text) { return QByteArray(text); }

    QStringList stackTitles() const
    {
        QStringList titles;
        for (BaseViewController *screen : nav->viewControllers())
            titles << screen->navigationItem()->title();
        return titles;
    }

    TestServer server;
    QTemporaryDir home;
    std::unique_ptr<AppWindow> window;
    NavigationController *nav = nullptr;
    HudLog hud;
};

// Types as a keyboard does, one character at a time; any character (the
// test's own keyClicks takes Latin-1 only).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// The query's keys in the order they were sent (the verb first).
inline QStringList queryKeys(const TestServer::RecordedRequest &request)
{
    QStringList keys;
    for (const auto &[key, value] : request.query)
        keys << key;
    return keys;
}

// The only open alert with this title (client checks) or message.
inline AlertView *openAlert(const QString &text)
{
    AlertView *found = nullptr;
    for (AlertView *alert : AlertView::openAlerts())
        if (alert->title() == text || alert->message() == text)
            found = alert;
    return found;
}

// The phone lookup's answer with the given bound number ("" for none).
inline TestServer::Action phoneReply(const QString &phone)
{
    return TestServer::Action::json(
        QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("cellPhone"), phone}});
}

} // namespace account_test
