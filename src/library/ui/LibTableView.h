#pragma once
#include "platform/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QMap>
#include <QPointer>

class LibTableView;

// What a LibTableView asks of the screen that shows it.
class LibTableViewDataSource
{
public:
    virtual ~LibTableViewDataSource() = default;
    virtual int numberOfRows(LibTableView *table) = 0;
    // The cell for `row`: one taken from dequeueReusableCell() and filled
    // anew, or a new one. The table takes it over.
    virtual QWidget *cellForRow(LibTableView *table, int row) = 0;
    // A tap on a row (outside the cell's own buttons).
    virtual void didSelectRow(LibTableView *table, int row) {}
};

// A list of equally high rows that keeps a cell widget only for the rows in
// view: cells that scroll out are handed back through dequeueReusableCell()
// for the rows that scroll in. A list of thousands of rows thus holds a
// screenful of widgets, and scrolling moves and refills those few.
class LibTableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LibTableView(QWidget *parent = nullptr);
    ~LibTableView() override;

    // Held without ownership; a data source that is a QObject is dropped
    // once it is gone.
    void setDataSource(LibTableViewDataSource *dataSource);
    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }

    // Asks the data source again for the count and every row in view.
    void reloadData();
    int numberOfRows() const { return m_count; }

    // A cell that shows no row any more, or null.
    QWidget *dequeueReusableCell();
    // The cell showing `row` now, or null when the row is out of view.
    QWidget *cellForRow(int row) const;
    QList<int> visibleRows() const { return m_visible.keys(); }
    // The row at `y` of the viewport, or -1.
    int rowAt(int y) const;
    // The row's rectangle in the viewport's coordinates.
    QRect rectForRow(int row) const;
    void scrollToRow(int row);
    // How many cell widgets exist (in view and waiting for reuse).
    int cellCount() const { return int(m_visible.size() + m_reusable.size()); }

Q_SIGNALS:
    void rowSelected(int row);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateScrollRange();
    void layoutCells();
    void recycle(QWidget *cell);
    void discardCells();

    WeakDelegate<LibTableViewDataSource> m_dataSource;
    int m_rowHeight = 50;
    int m_count = 0;
    QMap<int, QPointer<QWidget>> m_visible;
    QList<QPointer<QWidget>> m_reusable;
    int m_pressedRow = -1;
    QPoint m_pressPos;
    bool m_laying = false;
    int m_cellWidth = -1;
};
