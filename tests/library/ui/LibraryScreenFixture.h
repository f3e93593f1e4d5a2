// Shared set-up of the library screen tests: a scripted server, a home
// folder, a signed-in session, the store emptied, and an app window whose
// navigation stack starts with a plain home screen. Helpers build item
// answers and drive the rows as a teacher does.
#pragma once
#include "support/TestServer.h"
#include "support/ui/ScreenFixture.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "core/ui/ReplyHandlerUi.h"
#include "library/SaveTreasuryMode.h"
#include "library/ui/LibItemListViewController.h"
#include "library/ui/TLibTableViewCell.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Action = TestServer::Action;
Q_DECLARE_METATYPE(TestServer::Action)

namespace library_test {

inline const QString kToken = QStringLiteral("tok-lib");

using screen_test::HudLog;
using screen_test::openAlert;
using screen_test::PlainScreen;

// One item entry as the server sends it.
inline QJsonObject entry(const QString &libId, const QString &suffix, const QString &md5,
                         const QString &fileUrl = QString(), const QString &name = QString())
{
    return QJsonObject{{QStringLiteral("libId"), libId},
                       {QStringLiteral("libName"), name.isEmpty() ? QStringLiteral("资源") + libId : name},
                       {QStringLiteral("cate3Name"), QStringLiteral("专辑")},
                       {QStringLiteral("openTimes"), 3},
                       {QStringLiteral("fileSuffix"), suffix},
                       {QStringLiteral("fileMd5"), md5},
                       {QStringLiteral("fileSize"), QStringLiteral("2.2M")},
                       {QStringLiteral("isFavoured"), QStringLiteral("0")},
                       {QStringLiteral("fileUrl"), fileUrl}};
}

inline Action listAnswer(const QJsonArray &items, const QString &errorCode = QStringLiteral("0"))
{
    return Action::json(QJsonObject{{QStringLiteral("errorCode"), errorCode}, {QStringLiteral("libraryList"), items}});
}

class Fixture : public screen_test::ScreenFixture
{
public:
    explicit Fixture(QSize screen = QSize(360, 640), AppSettings::Idiom idiom = AppSettings::Idiom::Phone)
    {
        AppSettings::instance().idiom = idiom;
        ReplyHandlerUi::install();
        screen_test::signIn(kToken, QStringLiteral("t01"));
        SaveTreasuryMode::shareSaveTreasury().setFavor({});
        SaveTreasuryMode::shareSaveTreasury().setDownLoadArr({});
        server.route(QStringLiteral("Common.action?favourLibrary"), Action::json(QByteArray(R"({"errorCode":"0"})")));
        openWindow(screen);
    }

    QString treasury() const { return StringHelper::GetTreasuryPath(); }

    void writeLocal(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(treasury());
        QFile f(treasury() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList queries(const QString &verb) const
    {
        QStringList out;
        for (const auto &r : server.requests())
            if (r.verb == verb)
                out << r.rawQuery;
        return out;
    }
};

inline TLibTableViewCell *row(LibItemListViewController *list, int r)
{
    return list->cellAt(r);
}

// How many row widgets the list has made, in view or waiting for reuse.
inline int cellCount(LibItemListViewController *list)
{
    return int(list->TBTableView()->viewport()->findChildren<TLibTableViewCell *>(Qt::FindDirectChildrenOnly).size());
}

inline void scrollToRow(LibItemListViewController *list, int r)
{
    list->TBTableView()->setContentOffset(list->TBTableView()->rectForRow(r).top());
}

// Taps a row away from its buttons (on its title).
inline void tapRow(LibItemListViewController *list, int r)
{
    TLibTableViewCell *cell = list->cellAt(r);
    QVERIFY(cell);
    QTest::mouseClick(cell->TLTitle(), Qt::LeftButton);
}

} // namespace library_test
