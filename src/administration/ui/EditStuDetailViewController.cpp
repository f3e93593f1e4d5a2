/*
 * Edits one student's record as a fixed form of text rows under the portrait, saves it with "确定",
 * and can reset the student's password. viewDidLoad builds the rows from StuInfForm and one
 * StuInTableViewCell per row. viewWillAppear fetches the record each time and hands it to
 * StuInfForm::takeRecord together with m_changedRows. Edits reach m_rows through the text-field
 * callbacks or the date picker, and m_changedRows marks those rows as the teacher's. MakeSure
 * first stores the row in focus, then sends the changes worked out against the fetched record. A
 * successful save pops the screen.
 */
#include "administration/ui/EditStuDetailViewController.h"

#include "administration/ui/AdministrationImages.h"
#include "administration/AdministrationUrls.h"
#include "administration/StuInfForm.h"
#include "administration/ui/DatePickerView.h"
#include "administration/ui/PortraitView.h"
#include "administration/ui/StuInTableViewCell.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace {

Q_LOGGING_CATEGORY(lcEditStudent, "tc.administration.edit")

// The phone's keyboard height the form makes room for.
constexpr int kKeyboardHeight = 216;

// A move of the form by no more than this leaves the field she tapped under
// her fingertip.
constexpr int kStillUnderTheFinger = 8;

} // namespace

EditStuDetailViewController::EditStuDetailViewController(QWidget *parent) : BaseViewController(parent)
{
    AdministrationImages::registerImages();
}

EditStuDetailViewController::~EditStuDetailViewController() = default;

// Must be called before the view loads. With a null student, every request goes out with an empty
// id.
void EditStuDetailViewController::InitMode(const QSharedPointer<StuMode> &stu)
{
    m_stu = stu;
}

void EditStuDetailViewController::viewDidLoad()
{
    shareHelp = &Helper::shareHelper();
    m_rows = StuInfForm::rows();
    navigationItem()->setTitle(QStringLiteral("编辑学生"));
    setAutoFillBackground(true);

    Common::SetBackButton(this, &EditStuDetailViewController::BackToPre);
    m_makeSure = Common::GetButtonWithName(QStringLiteral("确定"), QColor(255, 240, 151));
    m_makeSure->setObjectName(QStringLiteral("MakeSure"));
    m_makeSure->setGeometry(0, 6, 67, 23);
    connect(m_makeSure, &QPushButton::clicked, this, &EditStuDetailViewController::MakeSure);
    navigationItem()->setRightBarButton(m_makeSure);

    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("ASHeadPic"));
    m_head->setScaledContents(true);
    // With a portrait address, the head is a fixed 50 × 50 loaded by PortraitView. Otherwise the
    // placeholder, scaled to height 50, keeps its own width, or 50 if it fails to load.
    const QString portrait = m_stu ? m_stu->portraitUrl.text() : QString();
    if (!portrait.isEmpty()) {
        m_head->setGeometry(10, 7, 50, 50);
        PortraitView::load(m_head, portrait);
    } else {
        const QImage placeholder = Common::GetPicWithName(QStringLiteral("Pic_yellowman.png"), 0, 50);
        m_head->setGeometry(10, 7, placeholder.isNull() ? 50 : placeholder.width(), 50);
        m_head->setPixmap(QPixmap::fromImage(placeholder));
    }
    InitTableView();
}

void EditStuDetailViewController::InitTableView()
{
    const int W = width();
    // Row height scales 40 per 360 of width: 40 at 360 wide, 80 at 720. The table starts at y 57,
    // just under the 50-high head at y 7, and is 142 shorter than the page.
    const double rowHeight = W * 40.0 / 360;
    m_table = new QScrollArea(this);
    m_table->setObjectName(QStringLiteral("StuInfTableView"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setGeometry(0, 57, W, height() - 142);
    auto *content = new QWidget;
    content->resize(W, qRound(rowHeight * StuInfForm::kRowCount));
    for (int row = 0; row < StuInfForm::kRowCount; ++row) {
        auto *cell = new StuInTableViewCell(QRectF(0, 0, W, rowHeight), this, content);
        // Rows are stacked at row × rowHeight, rounded, so at 360 wide row 3 starts at y 120.
        cell->move(0, qRound(row * rowHeight));
        // A row the teacher has typed in is hers: a record arriving later
        // leaves it as she has it.
        connect(cell->ItemText(), &QLineEdit::textEdited, this, [this, row] { m_changedRows.insert(row); });
        m_cells.append(cell);
    }
    m_table->setWidget(content);

    m_reset = new QPushButton(this);
    m_reset->setObjectName(QStringLiteral("ReSetPassWord"));
    // The reset button sits 40 below the table's bottom edge. On a 640-high page, bottom() is 57 +
    // 498 − 1 = 554, so the button lands at y 595.
    m_reset->setGeometry(5, m_table->geometry().bottom() + 1 + 40, W - 10, 30);
    m_reset->setFocusPolicy(Qt::NoFocus);
    m_reset->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 5px; "
                                          "background: rgb(254, 116, 114); }"
                                          "QPushButton:disabled { background: rgb(254, 170, 168); }"));
    auto *label = new QLabel(QStringLiteral("重置密码"), m_reset);
    label->setObjectName(QStringLiteral("ReSetPassWordText"));
    label->setGeometry(0, 0, W - 10, 30);
    label->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setPixelSize(18);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_reset, &QPushButton::clicked, this, &EditStuDetailViewController::PassWordReSet);
    // Fills the rows from m_rows before any record has arrived.
    reloadData();
}

void EditStuDetailViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // Resizes that come before InitTableView only reach the base class.
    if (!m_table || !m_reset)
        return;
    const int W = width();
    const double rowHeight = W * 40.0 / 360;
    m_table->setGeometry(0, 57, W, height() - 142);
    m_table->widget()->resize(W, qRound(rowHeight * StuInfForm::kRowCount));
    for (int row = 0; row < m_cells.size(); ++row)
        m_cells.at(row)->setFrame(QRectF(0, qRound(row * rowHeight), W, rowHeight));
    m_reset->setGeometry(5, m_table->geometry().bottom() + 1 + 40, W - 10, 30);
    if (auto *label = m_reset->findChild<QLabel *>(QStringLiteral("ReSetPassWordText")))
        label->setGeometry(0, 0, W - 10, 30);
}

void EditStuDetailViewController::reloadData()
{
    // Runs over the shorter of the cell list and the row list.
    for (int row = 0; row < m_cells.size() && row < m_rows.size(); ++row) {
        StuInTableViewCell *cell = m_cells.at(row);
        // The row being typed in shows what is typed; it is stored when
        // its editing ends.
        if (m_changedRows.contains(row) && cell->ItemText()->hasFocus())
            continue;
        cell->SetMVCellWithName(m_rows.at(row), row);
    }
}

void EditStuDetailViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The record is fetched again on every appearance, not only on the first one.
    editClsUser();
}

void EditStuDetailViewController::editClsUser()
{
    QPointer<EditStuDetailViewController> self(this);
    RequestOperation::getJson(AdministrationUrls::editClassUser(m_stu ? m_stu->studentId.text() : QString()))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *, const QByteArray &body) {
            // An answer that arrives after the controller is gone is dropped.
            if (!self)
                return;
            const auto reply = Reply::bodyJson(body);
            // A body that is not a successful JSON object only shows an error. The rows stay as
            // they are.
            if (!reply || !reply->isObject() || !Reply::isSuccess(reply)) {
                qCInfo(lcEditStudent) << "record refused:" << Reply::errorCode(reply.value_or(QJsonValue())).text;
                ReplyHandler::showError(QStringLiteral("请求失败"));
                return;
            }
            self->resetDataSourceByObject(reply->toObject());
            self->reloadData();
        })
        ->onFailure(
            [](RequestOperation *, const RequestError &) { ReplyHandler::showError(QStringLiteral("请求失败")); })
        ->start();
}

void EditStuDetailViewController::resetDataSourceByObject(const QJsonObject &record)
{
    m_record = record;
    // The whole record is kept so MakeSure can compute the changes against it.
    StuInfForm::takeRecord(m_rows, record, m_changedRows);
}

void EditStuDetailViewController::storeRow(int row, const QString &content)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // A row counts as changed only when the text differs. Storing the same text does not mark it.
    if (m_rows.at(row).Content != content)
        m_changedRows.insert(row);
    m_rows[row].Content = content;
}

bool EditStuDetailViewController::textFieldShouldBeginEditing(QLineEdit *textField)
{
    // Only the date row opens the picker; every other row edits normally.
    if (StuInTableViewCell::tagOf(textField) != StuInfForm::kDateRow)
        return true;
    // Focus is dropped so no keyboard shows, and returning false refuses the edit. Each tap
    // creates a new picker over the whole page, and it reports to PickDate.
    if (textField->hasFocus())
        textField->clearFocus();
    auto *picker = new DatePickerView(rect(), this, this);
    picker->show();
    picker->raise();
    return false;
}

void EditStuDetailViewController::textFieldDidBeginEditing(QLineEdit *textField)
{
    const int t = StuInTableViewCell::tagOf(textField);
    // With 40-high fields and tag t, the page moves to y = 40 × (kRowCount − t) − 216. A larger t
    // gives a smaller y, which lifts the page further.
    moveView(int(textField->height() * (StuInfForm::kRowCount - t) - kKeyboardHeight));
}

bool EditStuDetailViewController::textFieldShouldReturn(QLineEdit *textField)
{
    // Return stores the row and ends editing.
    storeRow(StuInTableViewCell::tagOf(textField), textField->text());
    textField->clearFocus();
    return true;
}

void EditStuDetailViewController::textFieldDidEndEditing(QLineEdit *textField)
{
    if (textField->hasFocus())
        textField->clearFocus();
    storeRow(StuInTableViewCell::tagOf(textField), textField->text());
    // When editing ends, the page goes back to y 0.
    moveView(0);
}

void EditStuDetailViewController::PickDate(const QString &date)
{
    // The picked day is stored like a typed value (marked changed only if it differs), and
    // reloadData shows it.
    storeRow(StuInfForm::kDateRow, date);
    reloadData();
}

void EditStuDetailViewController::moveView(int y)
{
    const int from = this->y();
    // A move from 0 to −6 keeps the tap going. A move from 0 to −56 passes the view through
    // InputGate.
    move(x(), y);
    // Another row now lies where she tapped: the rest of that tap and its
    // double click go nowhere, as for anything that has just come in.
    if (qAbs(y - from) > kStillUnderTheFinger)
        InputGate::cameIn(this);
}

void EditStuDetailViewController::MakeSure()
{
    // The row being typed in counts as it stands.
    for (StuInTableViewCell *cell : std::as_const(m_cells)) {
        if (cell->ItemText()->hasFocus())
            textFieldDidEndEditing(cell->ItemText());
    }
    // Only the changes against the fetched record go into the save address, sent with GET.
    const QUrl url = AdministrationUrls::saveUserInfo(m_stu ? m_stu->studentId.text() : QString(),
                                                      StuInfForm::changes(m_rows, m_record));
    QPointer<EditStuDetailViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            const auto reply = Reply::textJson(body, op->contentType());
            qCInfo(lcEditStudent) << "save answered" << Reply::errorCode(reply.value_or(QJsonValue())).text;
            switch (ReplyHandler::checkText0(reply)) {
            // Signed in elsewhere: nothing more is shown here.
            case ReplyHandler::Outcome::SignedInElsewhere:
                return;
            case ReplyHandler::Outcome::Success:
                ReplyHandler::showSuccess(QStringLiteral("添加成功"));
                // The screen is popped only while it is still on top of the stack.
                if (self && self->navigationController() && self->navigationController()->topViewController() == self)
                    self->navigationController()->popViewController(true);
                return;
            default:
                ReplyHandler::showError(QStringLiteral("添加失败"));
                return;
            }
        })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showTransportFailure(error); })
        ->start();
}

void EditStuDetailViewController::PassWordReSet()
{
    // The tap sends at once. The button stays off until the answer is in:
    // a second reset would void the password the first one shows.
    if (!m_reset->isEnabled())
        return;
    m_reset->setEnabled(false);
    QPointer<EditStuDetailViewController> self(this);
    RequestOperation::get(AdministrationUrls::resetPassword(m_stu ? m_stu->studentId.text() : QString()))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            // The button comes back on for every answer, before the answer is checked. The failure
            // callback does the same.
            if (self)
                self->m_reset->setEnabled(true);
            const auto reply = Reply::textJson(body, op->contentType());
            // The new password itself is never logged.
            qCInfo(lcEditStudent) << "reset answered" << Reply::errorCode(reply.value_or(QJsonValue())).text;
            const ReplyHandler::Outcome outcome = ReplyHandler::checkText0(reply);
            // For these outcomes no further message is shown from here.
            if (outcome == ReplyHandler::Outcome::SignedInElsewhere || outcome == ReplyHandler::Outcome::ServerError)
                return;
            if (outcome == ReplyHandler::Outcome::Success) {
                // The new password appears only in the alert.
                const QString newPass = jsonText(Reply::object(reply).value(QStringLiteral("newPass")));
                AlertView::showMessage(QStringLiteral("重置密码成功"), QStringLiteral("新密码:%1").arg(newPass),
                                       QStringLiteral("OK"));
                return;
            }
            ReplyHandler::showError(QStringLiteral("失败"));
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            if (self)
                self->m_reset->setEnabled(true);
            ReplyHandler::showTransportFailure(error);
        })
        ->start();
}

void EditStuDetailViewController::BackToPre()
{
    // Pops one screen. Nothing happens when there is no navigation controller.
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
