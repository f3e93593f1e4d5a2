/*
 * Drives the daily attendance page on top of ClassTilesViewController. The page has a date bar
 * that opens ATCalendarView, two action buttons, labels for the class name and the day's counts,
 * and a grid of ATCollectionViewCell tiles fed from m_records. LoadAttendanceData fetches the day
 * held in m_day and hands the records and counts to showTiles to apply together. The page is the
 * delegate of all three pop-ups: a chosen day triggers a reload; a single status change edits the
 * record in memory, sends it and reloads on a non-empty answer; a batch status sends the joined
 * ids and reloads on a success outcome.
 */
#include "administration/ui/AttendanceViewController.h"

#include "administration/AdministrationUrls.h"
#include "administration/Attendance.h"
#include "administration/ui/ATCalendarView.h"
#include "administration/ui/ATChoseStuView.h"
#include "administration/ui/ATCollectionViewCell.h"
#include "administration/ui/ATStatusView.h"
#include "administration/ui/WebViewViewController.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

AttendanceViewController::AttendanceViewController(QWidget *parent) : ClassTilesViewController(parent)
{}

AttendanceViewController::~AttendanceViewController() = default;

void AttendanceViewController::viewDidLoad()
{
    // The shared singletons are set first, because every load and request here reads shareModify,
    // and the month page reads shareHelp.
    shareHelp = &Helper::shareHelper();
    shareModify = &ModifyMode::shareModify();
    setUpPage(QStringLiteral("到园记录"));

    const int W = width();
    m_timeBtn = new QPushButton(this);
    m_timeBtn->setObjectName(QStringLiteral("TimeBtn"));
    m_timeBtn->setGeometry(0, 1, W, 40);
    m_timeBtn->setFocusPolicy(Qt::NoFocus);
    m_timeBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; }"));
    auto *icon = new QLabel(m_timeBtn);
    icon->setObjectName(QStringLiteral("calendarIcon"));
    icon->setGeometry(W - 40, 5, 30, 30);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QPixmap::fromImage(Common::GetPicWithName(QStringLiteral("Pic_Calendar.png"), 0, 30)));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timeText = new QLabel(m_timeBtn);
    m_timeText->setObjectName(QStringLiteral("TimeText"));
    m_timeText->setGeometry(0, 5, W - 40, 30);
    m_timeText->setAlignment(Qt::AlignCenter);
    m_timeText->setFont(Common::pixelFont(18));
    m_timeText->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    m_timeText->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_timeBtn, &QPushButton::clicked, this, &AttendanceViewController::ShowCalendar);

    // Both action buttons sit in the row at y = 51, 180 px and 90 px in from the right edge. With
    // W = 375 they land at x = 195 and x = 285.
    m_monthBtn = makeActionButton(QStringLiteral("按月查看"), QRect(W - 180, 51, 80, 30));
    m_monthBtn->setObjectName(QStringLiteral("AYCK"));
    connect(m_monthBtn, &QPushButton::clicked, this, &AttendanceViewController::AYCKCLICK);
    m_batchBtn = makeActionButton(QStringLiteral("批量设置"), QRect(W - 90, 51, 80, 30));
    m_batchBtn->setObjectName(QStringLiteral("BatchSet"));
    connect(m_batchBtn, &QPushButton::clicked, this, &AttendanceViewController::BatchSetForAttendance);

    // The two labels reach over "按月查看"; taps go through them.
    m_classLabel = new QLabel(QStringLiteral("我的班级"), this);
    m_classLabel->setObjectName(QStringLiteral("ATClassLabel"));
    m_classLabel->setTextFormat(Qt::PlainText);
    m_classLabel->setGeometry(10, 46, W - 100, 20);
    m_classLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("ATStatusLabel"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setGeometry(5, 66, W - 100, 20);
    m_statusLabel->setFont(Common::pixelFont(15));
    m_statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Builds the tile grid after every widget above exists.
    InitTableView();
}

void AttendanceViewController::resizeEvent(QResizeEvent *event)
{
    ClassTilesViewController::resizeEvent(event);
    layoutViews();
}

void AttendanceViewController::layoutViews()
{
    // Skips layout while m_grid is null. The widgets moved below are created only in viewDidLoad.
    if (!m_grid)
        return;
    const int W = width();
    m_timeBtn->setGeometry(0, 1, W, 40);
    if (auto *icon = m_timeBtn->findChild<QLabel *>(QStringLiteral("calendarIcon")))
        icon->setGeometry(W - 40, 5, 30, 30);
    m_timeText->setGeometry(0, 5, W - 40, 30);
    // The action buttons only move; their 80 × 30 size and inner labels stay as built.
    m_monthBtn->move(W - 180, 51);
    m_batchBtn->move(W - 90, 51);
    m_classLabel->setGeometry(10, 46, W - 100, 20);
    m_statusLabel->setGeometry(5, 66, W - 100, 20);
}

QPushButton *AttendanceViewController::makeActionButton(const QString &title, const QRect &frame)
{
    auto *button = new QPushButton(this);
    button->setGeometry(frame);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 2px; background: rgb(135, 194, 208); }"));
    auto *label = new QLabel(title, button);
    label->setGeometry(0, 0, frame.width(), frame.height());
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Common::pixelFont(18));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

void AttendanceViewController::InitTableView()
{
    InitGrid(
        92, 90, QMarginsF(5, 5, 5, 5), [this] { return new ATCollectionViewCell(tileSize().width()); },
        [this](QWidget *tile, int index) {
            // An index beyond m_records leaves the tile as it was.
            if (index >= m_records.size())
                return;
            const ATStatusMode &record = *m_records.at(index);
            // The status text is turned into an integer by jsonInt before it picks the badge.
            static_cast<ATCollectionViewCell *>(tile)->SetStateATInfo(record.ATUserName, record.ATIconUrl,
                                                                      jsonInt(QJsonValue(record.ATStatus.text())));
        });
}

void AttendanceViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Every appearance resets the page to today and reloads, so a day picked earlier is not kept.
    setDay(QDate::currentDate());
    LoadAttendanceData();
}

void AttendanceViewController::setDay(const QDate &day)
{
    // m_day keeps the request form of the day. Requests use it, and answers are compared against
    // it. The label shows the display form.
    m_day = Attendance::dayParam(day);
    m_timeText->setText(Attendance::dayDisplay(day));
}

void AttendanceViewController::RefreshPanel()
{
    LoadAttendanceData();
}

void AttendanceViewController::ShowCalendar()
{
    // The overlay covers the whole page and reports back through ChoseDay.
    auto *calendar = new ATCalendarView(rect(), this, this);
    calendar->show();
    calendar->raise();
}

void AttendanceViewController::ChoseDay(const QDateTime &day)
{
    // A day after today is refused with an alert, and m_day and the tiles stay unchanged.
    if (Attendance::isAfterToday(day, QDateTime::currentDateTime())) {
        AlertView::showMessage(QString(), QStringLiteral("请求的信息不能晚于当天的时间"), QStringLiteral("OK"));
        return;
    }
    setDay(day.date());
    LoadAttendanceData();
}

void AttendanceViewController::LoadAttendanceData()
{
    const QString classId = shareModify->selectedClassId;
    // Finds the selected class by id to show its name. If no entry matches, the label keeps its
    // earlier text.
    for (const QVariantMap &cls : std::as_const(shareModify->classListDic)) {
        const auto id = JsonValue::variantText(cls.value(QStringLiteral("classId")));
        if (id && *id == classId) {
            m_classLabel->setText(JsonValue::variantText(cls.value(QStringLiteral("className"))).value_or(QString()));
            break;
        }
    }

    ReplyHandler::showStatus(QStringLiteral("正在刷新"));
    QPointer<AttendanceViewController> self(this);
    // The day is captured by value, so the request and the later checks use the same day even if
    // m_day changes meanwhile.
    const QString day = m_day;
    RequestOperation::get(AdministrationUrls::attendanceRecords(classId, day))
        ->setOwner(this)
        ->onSuccess([self, day](RequestOperation *op, const QByteArray &body) {
            // The status indicator is dismissed even when the page no longer exists.
            ReplyHandler::dismissStatus();
            if (!self)
                return;
            self->endRefreshing();
            // A late answer for a day the teacher has left shows nothing.
            if (body.isEmpty() || day != self->m_day)
                return;
            const auto reply = Reply::textJson(body, op->contentType());
            // Only a signed-in-elsewhere outcome stops here; every other outcome carries on to
            // parse the records.
            if (ReplyHandler::check(reply) == ReplyHandler::Outcome::SignedInElsewhere)
                return;
            const QJsonObject object = Reply::object(reply);
            // Code 10002 shows an error, but the records that follow are still parsed and offered
            // to the grid.
            if (Reply::errorCode(object).text == QLatin1String("10002"))
                ReplyHandler::showError(QStringLiteral("不能选择晚于今天的日期"));
            // The day's tiles and its counts are shown together: at once
            // when every child keeps its tile (a badge changes), else once
            // her finger is off the grid.
            const ATStatusModeList records = Attendance::records(object);
            const QString counts = Attendance::countsText(object);
            QStringList keys;
            for (const QSharedPointer<ATStatusMode> &record : records)
                keys << record->ATUserId.text();
            // The closure checks the page and day again when it is applied. It returns false, so
            // nothing changes, if the page is gone or the day has moved on.
            self->showTiles(keys, [self, day, records, counts] {
                if (!self || day != self->m_day)
                    return false;
                self->m_records = records;
                self->m_statusLabel->setText(counts);
                return true;
            });
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            // The transport failure is shown whether or not the page still exists; only ending the
            // refresh needs the page.
            ReplyHandler::showTransportFailure(error);
            if (self)
                self->endRefreshing();
        })
        ->start();
}

void AttendanceViewController::didSelectItem(int index)
{
    if (index < 0 || index >= m_records.size())
        return;
    // The pop-up keeps both the index and the child's id, so SetStatus can still find the child
    // after a reload.
    auto *popup = new ATStatusView(rect(), this, this);
    popup->SetIndexPath(index, m_records.at(index)->ATUserId);
    popup->show();
    popup->raise();
}

void AttendanceViewController::SetStatus(const QString &status, int row, const QString &userId)
{
    // The child the pop-up was opened for; a reload may have moved it, or
    // dropped it, in which case the choice goes nowhere.
    QSharedPointer<ATStatusMode> record;
    // The stored row is tried first, then any row with the same id. For example, if the pop-up was
    // opened at row 3 for id "a" and a reload moved "a" to row 5, the loop below finds row 5.
    if (row >= 0 && row < m_records.size() && m_records.at(row)->ATUserId.text() == userId)
        record = m_records.at(row);
    for (int i = 0; !record && i < m_records.size(); ++i) {
        if (m_records.at(i)->ATUserId.text() == userId)
            record = m_records.at(i);
    }
    // An unknown status text yields an empty code, and nothing is sent.
    const QString code = Attendance::codeForText(status);
    if (!record || code.isEmpty())
        return;
    // The record is updated in memory before the request is sent. A non-empty answer then reloads
    // the whole day, while a failure only shows an alert.
    record->ATStatus = code;
    QPointer<AttendanceViewController> self(this);
    RequestOperation::get(AdministrationUrls::setSingleStatus(m_day, shareModify->selectedClassId, userId, code))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *, const QByteArray &body) {
            if (self && !body.isEmpty())
                self->LoadAttendanceData();
        })
        ->onFailure(
            [](RequestOperation *, const RequestError &) { ReplyHandler::showFailureAlert(QStringLiteral("请求")); })
        ->start();
}

void AttendanceViewController::BatchSetForAttendance()
{
    // The chooser starts from the current records, including their selected flags.
    auto *chooser = new ATChoseStuView(rect(), this, m_records, this);
    chooser->show();
    chooser->raise();
}

void AttendanceViewController::SetStuStatus(const QString &status, const ATStatusModeList &chosen)
{
    const QString code = Attendance::codeForText(status);
    // Nothing is sent for an empty choice or an unknown status text.
    if (chosen.isEmpty() || code.isEmpty())
        return;
    QPointer<AttendanceViewController> self(this);
    RequestOperation::get(
        AdministrationUrls::setBatchStatus(m_day, shareModify->selectedClassId, Attendance::joinedIds(chosen), code))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            // "0" reloads the day and "1" is a refusal; an empty answer, or
            // any other, says nothing.
            if (body.isEmpty())
                return;
            const auto reply = Reply::textJson(body, op->contentType());
            // checkText0 sorts the answer into success, another code, or other outcomes. Only a
            // success triggers a reload.
            const ReplyHandler::Outcome outcome = ReplyHandler::checkText0(reply);
            if (outcome == ReplyHandler::Outcome::Success) {
                if (self)
                    self->LoadAttendanceData();
                return;
            }
            if (outcome == ReplyHandler::Outcome::OtherCode &&
                Reply::errorCode(Reply::object(reply)).text == QLatin1String("1"))
                ReplyHandler::showError(QStringLiteral("通知失败"));
        })
        ->onFailure(
            [](RequestOperation *, const RequestError &) { ReplyHandler::showFailureAlert(QStringLiteral("请求")); })
        ->start();
}

void AttendanceViewController::AYCKCLICK()
{
    // The page has no parent. If there is no navigation controller to take it, it is deleted at
    // once.
    auto *page = new WebViewViewController;
    page->setMTitle(QStringLiteral("按月查看"));
    page->setUrl(AdministrationUrls::monthPage(shareHelp->tokenId));
    if (NavigationController *nav = navigationController())
        nav->pushViewController(page, false);
    else
        delete page;
}
