// Shared set-up of the class administration screen tests: a scripted
// server, a home folder, a signed-in session whose teacher has classes 5
// "大一班" (current) and 6 "中二班", and an app window 360 × 640 whose
// navigation stack starts with a plain home screen.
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
#include "session/ModifyMode.h"
#include "session/ui/AccountScreenFixture.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace admin_test {

using account_test::HudLog;
using account_test::openAlert;
using account_test::queryKeys;
using account_test::typeText;
using Action = TestServer::Action;

inline const QString kToken = QStringLiteral("tok-7f3a");

class Fixture : public screen_test::ScreenFixture
{
public:
    explicit Fixture(QSize size = QSize(360, 640))
    {
        ReplyHandlerUi::install();
        AppSettings &settings = AppSettings::instance();
        settings.idiom = AppSettings::Idiom::Phone;
        settings.shortTimeoutMs = 2000;
        screen_test::signIn(kToken, QStringLiteral("李晓梅"));

        ModifyMode &state = ModifyMode::shareModify();
        state.classListDic.clear();
        state.classListDic.insert(QStringLiteral("5"), classDic(QStringLiteral("5"), QStringLiteral("大一班")));
        state.classListDic.insert(QStringLiteral("6"), classDic(QStringLiteral("6"), QStringLiteral("中二班")));
        state.selectedClassId = QStringLiteral("5");
        state.CamArr.clear();

        openWindow(size);
    }

    static QVariantMap classDic(const QString &id, const QString &name)
    {
        return QVariantMap{{QStringLiteral("classId"), id},
                           {QStringLiteral("className"), name},
                           {QStringLiteral("studentList"), QVariantList()}};
    }

    // Taps where the teacher sees the point, so whatever lies on top there
    // gets the tap.
    void tapAt(QWidget *widget, const QPoint &local) const
    {
        const QPoint p = widget->mapTo(window.get(), local);
        QWidget *target = window->childAt(p);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), p));
    }
    void tap(QWidget *widget) const { tapAt(widget, widget->rect().center()); }
    void tapRow(QTableWidget *table, int row) const
    {
        const QRect r = table->visualRect(table->model()->index(row, 0));
        tapAt(table->viewport(), r.center());
    }
};

// Whether a label draws its text whole, as typed: text read as markup
// ("<b>x</b>") draws narrower than its characters.
inline bool drawsWhole(const QLabel *label)
{
    return label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(label->text());
}

// A server reply with errorCode and the given fields.
inline Action reply(const QString &code, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("errorCode"), code);
    return Action::json(fields);
}

} // namespace admin_test
