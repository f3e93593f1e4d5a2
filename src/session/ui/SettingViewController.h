#pragma once
#include "core/ui/RootViewController.h"
#include "platform/ui/AlertView.h"

#include <QStringList>

class DataBase;
class Helper;
class ModifyMode;
class QTableWidget;

// The settings page ("个人中心"): personal information, password change,
// clearing the cache (after the teacher confirms) and signing out.
class SettingViewController : public RootViewController, public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit SettingViewController(QWidget *parent = nullptr);
    ~SettingViewController() override;

    void viewDidLoad() override;

    // Deletes the database file, the assignment tree, the library files and
    // the class-circle and notice staging folders, then makes a new database
    // holding only the "UserInfo" row.
    void ClearCaches();
    // A row tap (0 personal information, 1 password, 2 clear cache, 3 log out).
    void didSelectRow(int row);

    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    QTableWidget *STableView() const { return m_table; }
    QStringList SDataSource() const { return m_rows; }
    static constexpr int kRowHeight = 50;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void BackToMainPage();
    void AskClearCaches();

    DataBase *db = nullptr;
    Helper *shareHelp = nullptr;
    ModifyMode *shareModify = nullptr;
    QStringList m_rows;
    QTableWidget *m_table = nullptr;
};
