/*
 * Builds the settings page as a one-column table and turns row taps into actions: the first two
 * rows push the personal-information and password pages, the third asks for confirmation through a
 * tagged alert, and the fourth posts a logout notification. The alert callback checks the tag and
 * button index before wiping. The wipe resets shared session state, waits for queued database
 * work, deletes the user's database file, four storage folders and the HTTP cache, then recreates
 * the database holding one UserInfo row. viewDidLoad must run first, since it creates the table
 * that taps and resizes use.
 */
#include "session/ui/SettingViewController.h"

#include "core/DataBase.h"
#include "core/Helper.h"
#include "session/ModifyMode.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ui/ChangePasswordViewController.h"
#include "session/ui/PersonalInfoViewController.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "tc.session.settings")

const int kClearCacheTag = 2;

} // namespace

SettingViewController::SettingViewController(QWidget *parent) : RootViewController(parent)
{}

SettingViewController::~SettingViewController() = default;

void SettingViewController::viewDidLoad()
{
    RootViewController::viewDidLoad();
    // Caches the process-wide singletons for this page; ClearCaches below still reaches them
    // through their accessors.
    db = &DataBase::sharedDataBase();
    shareHelp = &Helper::shareHelper();
    shareModify = &ModifyMode::shareModify();

    navigationItem()->setTitle(QStringLiteral("个人中心"));
    Common::SetBackButton(this, &SettingViewController::BackToMainPage);

    // The list is filled only when empty, so a repeated load keeps it; the row order must match
    // the cases in didSelectRow.
    if (m_rows.isEmpty())
        m_rows = {QStringLiteral("个人信息"), QStringLiteral("修改密码"), QStringLiteral("清空缓存"),
                  QStringLiteral("退出登录")};

    // The screen's view starts below the navigation bar, so the table needs
    // no top offset.
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("STableView"));
    // Fills the whole page; resizeEvent repeats this so the table follows later size changes.
    m_table->setGeometry(0, 0, width(), height());
    m_table->setColumnCount(1);
    m_table->setRowCount(int(m_rows.size()));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setFrameShape(QFrame::NoFrame);
    // Cells are read-only; a tap only selects, and cellClicked drives the actions.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; gridline-color: #e0e0e0; }"
                                          "QTableWidget::item { padding-left: 12px; color: black; }"));
    QFont font;
    // Pad layouts get 24 px text, everything else 18 px.
    font.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    for (int row = 0; row < m_rows.size(); ++row) {
        auto *item = new QTableWidgetItem(m_rows.at(row));
        item->setFont(font);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setItem(row, 0, item);
        m_table->setRowHeight(row, kRowHeight);
        // Only rows 0 and 1 open another page, so only they get the arrow; clearing the cache and
        // logging out act in place.
        if (row <= 1) {
            // The disclosure indicator of the rows that open a page.
            auto *indicator = new QLabel(QStringLiteral("›"));
            indicator->setObjectName(QStringLiteral("disclosureIndicator"));
            indicator->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            indicator->setContentsMargins(0, 0, 14, 0);
            QFont arrow;
            arrow.setPixelSize(26);
            indicator->setFont(arrow);
            indicator->setStyleSheet(QStringLiteral("QLabel { color: #b0b0b0; background: transparent; }"));
            // Lets clicks on the arrow fall through to the cell, so cellClicked still fires for
            // the whole row.
            indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_table->setCellWidget(row, 0, indicator);
        }
    }
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Clears the highlight before acting, so the row is not left selected when the teacher
        // comes back from a pushed page.
        m_table->clearSelection();
        didSelectRow(row);
    });
}

// Dispatches on the row index, not the text; any index outside 0..3 does nothing. Pages are pushed
// only when this page sits in a navigation controller.
void SettingViewController::didSelectRow(int row)
{
    NavigationController *nav = navigationController();
    switch (row) {
    case 0:
        qCInfo(lcSettings) << "显示个人信息";
        if (nav)
            nav->pushViewController(new PersonalInfoViewController, true);
        break;
    case 1:
        if (nav)
            nav->pushViewController(new ChangePasswordViewController, true);
        break;
    case 2:
        AskClearCaches();
        break;
    case 3:
        // Signing out is left to whoever observes this notification; the page itself changes
        // nothing.
        NotificationCenter::defaultCenter().post(QStringLiteral("__logout_not"));
        break;
    default:
        break;
    }
}

void SettingViewController::AskClearCaches()
{
    // Clearing also throws away marking that has not been uploaded yet, so
    // the teacher confirms it first.
    auto *alert = new AlertView(QStringLiteral("清除缓存"), QStringLiteral("未上传的批改也会被删除，确定清除吗？"),
                                this, QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->setTag(kClearCacheTag);
    alert->show();
}

void SettingViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Acts only on the clear-cache alert and only on button index 1; any other alert or index
    // leaves the data untouched.
    if (alert && alert->tag() == kClearCacheTag && buttonIndex == 1)
        ClearCaches();
}

void SettingViewController::ClearCaches()
{
    qCInfo(lcSettings) << "清空数据";
    const Helper &session = Helper::shareHelper();
    // The database the session works with is the one sign-in opened, named
    // by the account as typed; the user name stands in when there is none.
    const QString dbName = session.account.text().isEmpty() ? session.userName.text() : session.account.text();
    ModifyMode::shareModify().WipeData();
    // Nothing handed to the database's worker may land in the file removed here.
    DataBase::sharedDataBase().waitForBatches();
    QFile::remove(StringHelper::getSqlitePath(dbName));
    // Each folder goes with its contents; for QDir a folder that does not exist counts as removed.
    QDir(StringHelper::getAssignmentDictrity()).removeRecursively();
    QDir(StringHelper::GetTreasuryPath()).removeRecursively();
    QDir(StringHelper::GetClassCirclePath()).removeRecursively();
    QDir(StringHelper::GetClassNotiNews()).removeRecursively();
    HttpClient::clearCache();

    DataBase &base = DataBase::sharedDataBase();
    base.createDataBaseWithUserName(dbName);
    // A copy of the session becomes the single UserInfo row, so the rebuilt database still knows
    // the signed-in user.
    Helper row = session;
    row.tokenId = QString(); // the token is never stored
    DataBase::Batch batch;
    // The table is created before the row is inserted in the same batch, so the insert has a table
    // to land in.
    batch.createTable(row, QStringLiteral("UserInfo")).insert(row, QStringLiteral("UserInfo"));
    // Runs without callbacks; the success HUD below appears without waiting for the batch to
    // finish.
    base.runBatchAsync(batch, nullptr, nullptr);
    ProgressHUD::showSuccessWithStatus(QStringLiteral("已清空数据"));
}

void SettingViewController::BackToMainPage()
{
    // Returns straight to the root page without animation, skipping any pages in between.
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(false);
}

void SettingViewController::resizeEvent(QResizeEvent *event)
{
    RootViewController::resizeEvent(event);
    if (m_table)
        m_table->setGeometry(0, 0, width(), height());
}
