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
#include "support/ui/ScreenFixture.h"

#include <QApplication>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace account_test {

inline const QString kToken = QStringLiteral("tok-7f3a");

using screen_test::HudLog;
using screen_test::openAlert;
using screen_test::PlainScreen;
using screen_test::typeText;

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

class Fixture : public screen_test::ScreenFixture
{
public:
    Fixture()
    {
        AppSettings::instance().photosDir = home.filePath(QStringLiteral("photos"));
        screen_test::signIn(kToken, QStringLiteral("李晓梅"), QStringLiteral("100001"), QStringLiteral("t01"));
        openWindow(QSize(360, 640), {QStringLiteral("home"), QStringLiteral("settings")});
    }

    static QByteArray json(const char *text) { return QByteArray(text); }
};

// The query's keys in the order they were sent (the verb first).
inline QStringList queryKeys(const TestServer::RecordedRequest &request)
{
    QStringList keys;
    for (const auto &[key, value] : request.query)
        keys << key;
    return keys;
}

// The phone lookup's answer with the given bound number ("" for none).
inline TestServer::Action phoneReply(const QString &phone)
{
    return TestServer::Action::json(
        QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("cellPhone"), phone}});
}

} // namespace account_test
