/*
 * Builds the status pop-up for one child on a PopupPanelView: a heading and a one-column table
 * with one unticked ATChoiceRow for each entry of Attendance::statusTexts(). The opener records
 * the tile row and the child's id with SetIndexPath. A row click ticks only that text and rebuilds
 * the rows. It then passes the text, with the stored row and id, to the delegate and closes the
 * pop-up.
 */
#include "administration/ui/ATStatusView.h"

#include "administration/Attendance.h"
#include "administration/ui/ATChoiceRow.h"
#include "core/ui/PopupShrink.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

ATStatusView::ATStatusView(const QRect &frame, ATStatusDelegate *delegate, QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择"), parent)
{
    m_delegate.set(delegate);
    connect(dimmingControl(), &QPushButton::clicked, this, &ATStatusView::removeSelf);
    const QRectF cframe = this->cframe();
    const double cw = cframe.width(), ch = cframe.height();
    heading()->setObjectName(QStringLiteral("title"));
    heading()->setGeometry(QRectF(0, 0, cw, 0.12 * ch).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("ATStatusTableView"));
    // The table runs from under the 12% heading band to the panel's bottom.
    table->setGeometry(QRectF(5, 0.12 * ch, cw - 10, ch - 0.12 * ch).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    InitDate();
}

ATStatusView::~ATStatusView() = default;

void ATStatusView::InitDate()
{
    m_rows.clear();
    for (const QString &text : Attendance::statusTexts())
        m_rows.append(StuSelectedMode{text, false});
    reloadData();
}

void ATStatusView::SetIndexPath(int row, const QString &userId)
{
    // Until this is called, m_row stays -1 and m_userId stays empty, and those values are what
    // reach the delegate.
    m_row = row;
    m_userId = userId;
}

void ATStatusView::reloadData()
{
    QTableWidget *table = this->table();
    const int height = qRound(rowHeight());
    table->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        table->setRowHeight(row, height);
        table->setCellWidget(
            row, 0,
            new ATChoiceRow(m_rows.at(row).Item, m_rows.at(row).selected, QSize(table->viewport()->width(), height)));
    }
}

void ATStatusView::didSelectRow(int row)
{
    // Out-of-range rows, and clicks while the pop-up is closing, are dropped.
    if (row < 0 || row >= m_rows.size() || PopupShrink::isClosing(this))
        return;
    const QString text = m_rows.at(row).Item;
    for (StuSelectedMode &mode : m_rows)
        mode.selected = mode.Item == text;
    reloadData();
    if (ATStatusDelegate *delegate = m_delegate.get())
        delegate->SetStatus(text, m_row, m_userId);
    removeSelf();
}

void ATStatusView::removeSelf()
{
    PopupShrink::removeWithShrink(this);
}
