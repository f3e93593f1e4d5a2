/*
 * Builds the chat partner picker: a one-column QTableWidget with one TakerTableViewCell per child
 * in ModifyMode's ChatArr, plus a RefreshControl that asks for the list again. viewWillAppear and
 * a pull-down both go through InitArr to UpdateChatList. The "refreshother" notification then
 * lands in refreshok, which either updates the cells in place (when every row keeps its studentId)
 * or defers a full reloadData through InputGate::whenStill. m_rows is the snapshot the table shows
 * and the list that didSelectRow reads, so a tap picks the child drawn in the tapped row.
 */
#include "communication/ui/TableViewController.h"

#include "communication/ui/TakerTableViewCell.h"
#include "core/Helper.h"
#include "core/ui/Common.h"
#include "platform/NotificationCenter.h"
#include "platform/RowKeyRole.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/RowPlaces.h"
#include "session/ModifyMode.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

TableViewController::TableViewController(TalkerDelegate *delegate, QWidget *parent) : BaseViewController(parent)
{
    m_delegate.set(delegate);
}

TableViewController::~TableViewController() = default;

void TableViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("学生列表"));
    // Each "refreshother" posting runs refreshok, the only place a newly arrived ChatArr enters
    // the rows.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("refreshother"), [this] { refreshok(); });

    Common::SetBackButton(this, &TableViewController::BackToPre);

    // InitArr and refreshok use these pointers without checking them, so they rely on viewDidLoad
    // having run first.
    shareModify = &ModifyMode::shareModify();
    shareHelp = &Helper::shareHelper();

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setGeometry(rect());
    m_table->setColumnCount(1);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // The single column is stretched so that each cell widget spans the full width.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; gridline-color: #e0e0e0; }"));
    // The column is ignored because there is only one. The cell widgets let mouse events through,
    // so clicks reach the table.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });

    m_refresh = new RefreshControl(m_table);
    connect(m_refresh, &RefreshControl::refreshStarted, this, &TableViewController::InitArr);
    // Whatever ChatArr already holds is shown at once, before the request from viewWillAppear
    // answers.
    m_rows = shareModify->ChatArr;
    reloadData();
}

void TableViewController::viewWillAppear(bool)
{
    InitArr();
}

void TableViewController::InitArr()
{
    // The spinner stops with any answer or failure; the rows stay as they
    // were unless a new list arrives ("refreshother").
    QPointer<RefreshControl> refresh = m_refresh;
    // The callback holds only a QPointer, so an answer that arrives after the control is gone does
    // nothing.
    shareModify->UpdateChatList(shareHelp->tokenId, [refresh] {
        if (refresh)
            refresh->endRefreshing();
    });
}

namespace {

// True only when both lists are the same length and every position holds non-null children with
// equal studentId text. For example, [A,B] against [A,B] is true, [A,B] against [B,A] is false,
// [A] against [A,B] is false, and two empty lists are true.
bool sameChildren(const QList<QSharedPointer<StuMode>> &a, const QList<QSharedPointer<StuMode>> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const QSharedPointer<StuMode> &x, const QSharedPointer<StuMode> &y) {
                          return x && y && x->studentId.text() == y->studentId.text();
                      });
}

} // namespace

void TableViewController::refreshok()
{
    if (m_refresh)
        m_refresh->endRefreshing();
    if (!m_table)
        return;
    const QList<QSharedPointer<StuMode>> children = shareModify->ChatArr;
    if (sameChildren(children, m_rows)) {
        // Every child stays in its row: a name or portrait changes in place,
        // and a row she presses is still the one she pressed.
        m_rows = children;
        for (int row = 0; row < m_rows.size(); ++row)
            if (auto *cell = qobject_cast<TakerTableViewCell *>(m_table->cellWidget(row, 0)))
                cell->ShowWithMode(m_rows.at(row));
        return;
    }
    // At most one deferred change is pending at a time. It reads ChatArr when it runs, so any
    // lists that arrive later are covered by it.
    if (m_moveWaiting)
        return; // the waiting change reads them afresh
    m_moveWaiting = true;
    InputGate::whenStill(m_table, this, [this] {
        m_moveWaiting = false;
        m_rows = shareModify->ChatArr;
        reloadData();
    });
}

int TableViewController::numberOfRows() const
{
    return int(m_rows.size());
}

// The row height is a tenth of the view's height, with 1 as the minimum. For example, a height of
// 667 gives 66, and a height of 5 gives 0, raised to 1.
int TableViewController::rowHeight() const
{
    return std::max(1, int(height() * 0.1));
}

void TableViewController::reloadData()
{
    if (!m_table)
        return;
    // Places are taken before and after the rebuild and compared, so RowPlacesCheck can report
    // rows whose child changed.
    const RowPlaces before = RowPlacesCheck::of(m_table);
    const int rows = numberOfRows();
    m_table->clearContents();
    m_table->setRowCount(rows);
    const int h = rowHeight();
    for (int row = 0; row < rows; ++row) {
        m_table->setRowHeight(row, h);
        // The row's child, by which the list knows its rows' places.
        auto *item = new QTableWidgetItem;
        item->setData(kRowKeyRole, m_rows.at(row)->studentId.text());
        m_table->setItem(row, 0, item);
        // The cell's layout is fixed from this frame when it is built. That is why resizeEvent has
        // to reload, not just resize the table.
        auto *cell = new TakerTableViewCell(QRect(0, 0, width(), h));
        cell->setObjectName(QStringLiteral("Cell"));
        cell->ShowWithMode(m_rows.at(row));
        m_table->setCellWidget(row, 0, cell);
    }
    RowPlacesCheck::report(m_table, before, RowPlacesCheck::of(m_table));
}

void TableViewController::didSelectRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    // The child and the delegate are read before the picker pops. The delegate receives the child
    // after popViewController.
    const QSharedPointer<StuMode> stu = m_rows.at(row);
    TalkerDelegate *talker = delegate();
    BackToPre();
    if (talker)
        talker->Talker(stu);
}

void TableViewController::BackToPre()
{
    // Without a navigation controller, nothing happens. The pop itself is not animated.
    if (NavigationController *nav = navigationController())
        nav->popViewController(false);
}

void TableViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (!m_table)
        return;
    m_table->setGeometry(rect());
    // Row heights and cell layouts are derived from the view's size, so every row is rebuilt.
    reloadData();
}
