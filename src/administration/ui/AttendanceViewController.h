#pragma once
#include "administration/ATStatusMode.h"
#include "administration/ui/ATChoseDayDelegate.h"
#include "administration/ui/ATChoseStuDelegate.h"
#include "administration/ui/ATStatusDelegate.h"
#include "administration/ui/ClassTilesViewController.h"

class Helper;
class ModifyMode;
class QLabel;
class QPushButton;

// "到园记录": the selected class's children on one day as tiles with their
// status badges, the day's counts and the class name. The teacher picks the
// day in a calendar, sets one child's status from a tile or several at once,
// and opens the month page. Everything lives on the server: the screen
// reloads the day after every change and shows today whenever it comes into
// view.
class AttendanceViewController : public ClassTilesViewController,
                                 public ATChoseDayDelegate,
                                 public ATStatusDelegate,
                                 public ATChoseStuDelegate
{
    Q_OBJECT
public:
    explicit AttendanceViewController(QWidget *parent = nullptr);
    ~AttendanceViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void RefreshPanel() override;
    void ShowCalendar();
    void BatchSetForAttendance();
    void AYCKCLICK();
    void LoadAttendanceData();
    void didSelectItem(int index) override;

    // The pop-ups' reports.
    void ChoseDay(const QDateTime &day) override;
    void SetStatus(const QString &status, int row, const QString &userId) override;
    void SetStuStatus(const QString &status, const ATStatusModeList &chosen) override;

    // The day's records the grid shows, tile by tile.
    ATStatusModeList ATStInfo() const { return m_records; }
    QString ATDay() const { return m_day; }
    QLabel *TimeText() const { return m_timeText; }
    QPushButton *TimeBtn() const { return m_timeBtn; }
    QLabel *ATStatusLabel() const { return m_statusLabel; }
    QLabel *ATClassLabel() const { return m_classLabel; }
    QPushButton *monthButton() const { return m_monthBtn; }
    QPushButton *batchButton() const { return m_batchBtn; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitTableView();
    // Places the views for the view's size (at load and on every resize).
    void layoutViews();
    QPushButton *makeActionButton(const QString &title, const QRect &frame);
    void setDay(const QDate &day);

    Helper *shareHelp = nullptr;
    ModifyMode *shareModify = nullptr;
    ATStatusModeList m_records;
    QString m_day;
    QPushButton *m_timeBtn = nullptr;
    QLabel *m_timeText = nullptr;
    QPushButton *m_monthBtn = nullptr;
    QPushButton *m_batchBtn = nullptr;
    QLabel *m_classLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
};
