/*
 * Configures a QListView as a frameless, non-editable, single-selection list that scrolls per
 * pixel, and places an optional footer widget just below its last row. The footer is a child of
 * the viewport and is placed again after every geometry update and every scroll, so it moves with
 * the rows.
 */
#include "ImTableView.h"

#include "platform/ui/RowPlaces.h"

ImTableView::ImTableView(QWidget *parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    // A press on a row cut off at an edge leaves the rows where they are (a
    // list view would scroll the row into view under her finger).
    setAutoScroll(false);
}

void ImTableView::setTableFooterView(QWidget *footer)
{
    // Passing the current footer again keeps it. A different one replaces it, and the old one is
    // deleted later.
    if (m_footer && m_footer != footer)
        m_footer->deleteLater();
    m_footer = footer;
    if (footer) {
        // As a viewport child, the footer shares the coordinates that visualRect returns.
        footer->setParent(viewport());
        footer->show();
    }
    placeFooter();
}

void ImTableView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    RowPlacesCheck::followItemView(this);
}

QPoint ImTableView::rowCenter(int row) const
{
    return visualRect(model()->index(row, 0)).center();
}

void ImTableView::updateGeometries()
{
    QListView::updateGeometries();
    placeFooter();
}

void ImTableView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeFooter();
}

void ImTableView::placeFooter()
{
    if (!m_footer)
        return;
    int top = 0;
    if (model() && model()->rowCount() > 0)
        top = visualRect(model()->index(model()->rowCount() - 1, 0)).bottom() + 1;
    // The footer keeps its own height and takes the viewport's width.
    m_footer->setGeometry(0, top, viewport()->width(), m_footer->height());
}
