/*
 * Shows a popup with the teacher's classes. The constructor takes the given list, and show()
 * replaces it with the classes in ModifyMode's classListDic. reloadData builds one MCTableViewCell
 * per entry of m_rows. A row tap goes through didSelectRow and a button tap goes through
 * ManageClass. Both look the class up by index in m_rows, inform the delegate, then call
 * removeSelf, which may refuse to close.
 */
#include "administration/ui/ManageClassView.h"

#include "administration/ui/MCTableViewCell.h"
#include "administration/ui/ManageClassDelegate.h"
#include "session/ModifyMode.h"
#include "platform/UserDefaults.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

ManageClassView::ManageClassView(const QRect &frame, ManageClassDelegate *delegate, const ClassModelList &dataArray,
                                 QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("选择班级"), parent),
      shareModify(&ModifyMode::shareModify()), m_rows(dataArray)
{
    setDelegate(delegate);
    // Tapping the dimmed backdrop also only tries to close, under the same rule as a choice.
    connect(dimmingControl(), &QPushButton::clicked, this, &ManageClassView::removeSelf);

    roundPanel(15);

    const QRectF cframe = this->cframe();
    const double headHeight = rowHeight();
    heading()->setObjectName(QStringLiteral("title"));
    heading()->setGeometry(QRectF(0, 5, cframe.width(), headHeight).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("MClassTableView"));
    table->setGeometry(QRectF(5, headHeight, cframe.width() - 10, cframe.height() - 10).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    reloadData();
}

ManageClassView::~ManageClassView() = default;

void ManageClassView::show(bool shown)
{
    m_show = shown;
    // show(false) also rebuilds the rows, so the list is fresh whichever flag is passed.
    m_rows.clear();
    for (const QVariantMap &dic : std::as_const(shareModify->classListDic))
        m_rows.append(ClassModel::fromDictionary(dic));
    reloadData();
}

void ManageClassView::reloadData()
{
    QTableWidget *table = this->table();
    table->clearContents();
    // Row count follows m_rows exactly; each row then gets a new cell whose tag is its index.
    table->setRowCount(int(m_rows.size()));
    const double rowHeight = this->rowHeight();
    for (int row = 0; row < m_rows.size(); ++row) {
        // Cells are 0.8 of the drop-down's width wide and one rowHeight tall.
        auto *cell = new MCTableViewCell(QRectF(0, 0, 0.8 * width(), rowHeight), row, this);
        cell->setTag(row);
        const QSharedPointer<ClassModel> &model = m_rows.at(row);
        // A null model still takes a row, shown with an empty name.
        cell->textLabel()->setText(model ? model->className.text() : QString());
        table->setCellWidget(row, 0, cell);
        table->setRowHeight(row, qRound(rowHeight));
    }
}

void ManageClassView::removeSelf()
{
    // A teacher who has never chosen a class must pick one here, unless
    // there is none to pick.
    if (UserDefaults::standard().string(QStringLiteral("choseclassId")).isEmpty() && !m_rows.isEmpty())
        return;
    // The flag is cleared before hiding, so ishow reports false once the drop-down leaves.
    m_show = false;
    hide();
}

void ManageClassView::didSelectRow(int row)
{
    // An out-of-range row is ignored entirely, without an attempt to close.
    if (row < 0 || row >= m_rows.size())
        return;
    const QSharedPointer<ClassModel> model = m_rows.at(row);
    // With no delegate or a null model, nothing is reported, but removeSelf still runs.
    if (ManageClassDelegate *d = delegate(); d && model)
        d->ChangeClassWithClassId(model->classId.text());
    removeSelf();
}

void ManageClassView::ManageClass(QPushButton *sender)
{
    // The row comes from the button's "tag"; with no sender, -1 fails the range check below.
    const int row = sender ? sender->property("tag").toInt() : -1;
    if (row < 0 || row >= m_rows.size())
        return;
    const QSharedPointer<ClassModel> model = m_rows.at(row);
    if (ManageClassDelegate *d = delegate(); d && model)
        d->ManageClass(model);
    removeSelf();
}

ManageClassDelegate *ManageClassView::delegate() const
{
    // Null when none was set, or once a QObject delegate is destroyed.
    return m_delegate.get();
}

void ManageClassView::setDelegate(ManageClassDelegate *delegate)
{
    m_delegate.set(delegate);
}
