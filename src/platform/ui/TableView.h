#pragma once
#include "platform/WeakDelegate.h"
#include "platform/ui/RowPlaces.h"
#include "platform/ui/TableViewDataSource.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>

class TableViewCell;

// A plain table of one section whose rows are cells that are reused: only
// the rows in view have a cell, and a cell that scrolls out of view goes
// into a pool from which the data source takes it again for the next row
// (dequeueReusableCell). Rows scroll with the wheel, the scroll bar and a
// drag with the mouse; a tap (press and release without a drag) on a row
// tells the delegate. No separators are drawn below the last row.
//
// A reload that puts another item where one was on screen (the data
// source names its rows' items, keyForRow) counts as come in for presses on
// the table (InputGate::rowsMoved). A change that the screen did not make on
// her tap (an answer, a timer) goes through whenStill, so that rows keep
// their places under her finger.
class TableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource *dataSource) { m_dataSource.set(dataSource); }
    void setDelegate(TableViewDelegate *delegate) { m_delegate.set(delegate); }

    // A cell that scrolled out of view with that identifier, or null.
    TableViewCell *dequeueReusableCell(const QString &reuseIdentifier);
    // Asks the data source again for every row; cells in view are reused.
    void reloadData();
    // Runs `change` (which changes the rows and reloads) once her finger is
    // off the table (InputGate::whenStill); dropped with `context`.
    void whenStill(const QObject *context, std::function<void()> change);
    // The items in view and where they lie (by the data source's keys).
    RowPlaces rowPlaces() const;

    int numberOfRows() const { return int(m_tops.size()) - 1; }
    // The cell showing the row, null when the row is out of view.
    TableViewCell *cellForRow(int row) const { return m_visible.value(row); }
    // The row a cell in view shows, -1 for any other cell.
    int rowForCell(const TableViewCell *cell) const;
    QList<int> visibleRows() const { return m_visible.keys(); }
    // The row's frame in the content (y from the table's top).
    QRect rectForRow(int row) const;
    int contentHeight() const { return m_tops.isEmpty() ? 0 : m_tops.last(); }
    int contentOffset() const;
    void setContentOffset(int y);

Q_SIGNALS:
    void scrolled(int contentOffset);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateScrollRange();
    void layoutCells();
    void recycle(int row, bool hide = true);
    int rowAt(int contentY) const;

    WeakDelegate<TableViewDataSource> m_dataSource;
    WeakDelegate<TableViewDelegate> m_delegate;
    QList<int> m_tops{0}; // m_tops[i] is row i's top; the last entry is the content height
    QMap<int, TableViewCell *> m_visible;
    QMap<int, QString> m_keys; // the items of the rows in view
    QHash<QString, QList<TableViewCell *>> m_pool;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    int m_pressOffset = 0;
    bool m_inLayout = false;
};
