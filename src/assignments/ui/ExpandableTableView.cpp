/*
 * Lays out a data source's head rows, and the sub-rows of unfolded ones, as stacked full-width
 * children, with the footer below the last row. reloadData is the single layout pass: it asks the
 * source for every view and height, records each placement in m_placed, connects each head cell's
 * tapped signal to toggle, and hides views from the previous pass that were not handed out again.
 * cellForRow and subRowView only search m_placed, so they answer for the most recent pass.
 * setExpanded, setTableFooterView and every resize start a fresh pass.
 */
#include "assignments/ui/ExpandableTableView.h"

#include "assignments/ui/ExpandableTableViewCell.h"

#include <QSet>

ExpandableTableView::ExpandableTableView(QWidget *parent) : QWidget(parent)
{
    // A white window fill paints the area between and below the placed views.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void ExpandableTableView::setTableFooterView(QWidget *footer)
{
    if (m_footer == footer)
        return;
    // deleteLater keeps the old footer alive until control returns to the event loop, and m_footer
    // is a QPointer in any case.
    if (m_footer)
        m_footer->deleteLater();
    m_footer = footer;
    if (footer) {
        footer->setParent(this);
        footer->show();
    }
    reloadData();
}

ExpandableTableViewCell *ExpandableTableView::cellForRow(int section, int row) const
{
    for (const Placed &p : m_placed) {
        // subRow 0 marks the head-row entry; qobject_cast gives null when that entry's view is not
        // a cell or has been destroyed.
        if (p.section == section && p.row == row && p.subRow == 0)
            return qobject_cast<ExpandableTableViewCell *>(p.view.data());
    }
    return nullptr;
}

QWidget *ExpandableTableView::subRowView(int section, int row, int subRow) const
{
    for (const Placed &p : m_placed) {
        // The subRow > 0 test keeps the head row's entry from being returned as a sub-row.
        if (p.section == section && p.row == row && p.subRow == subRow && subRow > 0)
            return p.view;
    }
    return nullptr;
}

bool ExpandableTableView::isExpanded(int section, int row) const
{
    return m_expanded.contains(qMakePair(section, row));
}

void ExpandableTableView::setExpanded(int section, int row, bool expanded)
{
    // Returning here keeps each (section, row) pair in m_expanded at most once and emits no signal
    // when nothing changes.
    if (isExpanded(section, row) == expanded)
        return;
    if (expanded)
        m_expanded.append(qMakePair(section, row));
    else
        m_expanded.removeAll(qMakePair(section, row));
    // The layout pass runs before the signal, so listeners already see the new geometry and
    // subRowView answers for the new sub-rows.
    reloadData();
    Q_EMIT expansionChanged(section, row, expanded);
}

void ExpandableTableView::toggle(int section, int row)
{
    ExpandableTableViewCell *cell = cellForRow(section, row);
    // Taps on rows whose cell is not expandable, or on rows not placed in the last pass, do
    // nothing.
    if (!cell || !cell->isExpandable)
        return;
    setExpanded(section, row, !isExpanded(section, row));
}

void ExpandableTableView::reloadData()
{
    ExpandableTableViewDataSource *source = m_dataSource.get();
    QList<Placed> placed;
    int y = 0;
    // tableRow counts every placed row in order for heightForRow. With A unfolded with 2 sub-rows,
    // then B: A is 0, its sub-rows are 1 and 2, and B is 3.
    int tableRow = 0;
    const int width = this->width();
    const auto place = [&](QWidget *view, int height) {
        if (!view)
            return;
        if (view->parentWidget() != this)
            view->setParent(this);
        view->setGeometry(0, y, width, height);
        view->show();
    };
    if (source) {
        const int sections = source->numberOfSections(this);
        for (int s = 0; s < sections; ++s) {
            const int rows = source->numberOfRows(this, s);
            for (int r = 0; r < rows; ++r) {
                ExpandableTableViewCell *cell = source->cellForRow(this, s, r);
                // The height is asked and y advances even when the cell is null, which leaves an
                // empty band.
                const int height = source->heightForRow(this, tableRow++);
                place(cell, height);
                y += height;
                if (cell) {
                    cell->isExpanded = isExpanded(s, r);
                    // The same cell may come back on every pass; without this disconnect a single
                    // tap would call toggle once per earlier pass and could fold the row back.
                    disconnect(cell, &ExpandableTableViewCell::tapped, this, nullptr);
                    connect(cell, &ExpandableTableViewCell::tapped, this, [this, s, r] { toggle(s, r); });
                }
                // A null cell is still recorded, so cellForRow returns null for it.
                placed.append({s, r, 0, cell});
                if (!isExpanded(s, r))
                    continue;
                const int subRows = source->numberOfSubRows(this, s, r);
                for (int sub = 1; sub <= subRows; ++sub) {
                    QWidget *view = source->cellForSubRow(this, s, r, sub);
                    const int subHeight = source->heightForRow(this, tableRow++);
                    place(view, subHeight);
                    y += subHeight;
                    placed.append({s, r, sub, view});
                }
            }
        }
    }
    if (m_footer) {
        // The footer keeps its own height and takes the table's width.
        m_footer->setGeometry(0, y, width, m_footer->height());
        m_footer->show();
    }

    // Views no longer shown: hidden when handed back again later, else gone.
    QSet<QWidget *> now;
    for (const Placed &p : placed)
        now.insert(p.view);
    for (const Placed &p : std::as_const(m_placed)) {
        // Views are hidden, not deleted: they stay children and may be handed back later.
        if (p.view && !now.contains(p.view))
            p.view->hide();
    }
    m_placed = placed;
}

void ExpandableTableView::resizeEvent(QResizeEvent *)
{
    // Any resize, including width changes, re-runs the full layout.
    reloadData();
}
