#pragma once
#include "platform/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>

class ReusableTableView;

// What a reusable table asks of its owner.
class ReusableTableViewDataSource
{
public:
    virtual ~ReusableTableViewDataSource() = default;
    virtual int numberOfRows(ReusableTableView *table) = 0;
    // The row's height in points; asked once per row at each reload.
    virtual double heightForRow(ReusableTableView *table, int row) = 0;
    // The row's widget: a reused one from dequeueReusableCell() or a new one,
    // laid out for the row. The table takes it.
    virtual QWidget *cellForRow(ReusableTableView *table, int row) = 0;
};

// A list of rows of different heights whose row widgets exist only for the
// rows in view and a screen either side, and are reused for other rows as
// the list scrolls. One section; rows are as wide as the view. Scrolls with
// the wheel and by dragging (mouse or finger) anywhere on it.
class ReusableTableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ReusableTableView(QWidget *parent = nullptr);
    ~ReusableTableView() override;

    void setDataSource(ReusableTableViewDataSource *dataSource);
    // Asks the data source for the rows, their heights and the widgets of
    // the rows in view again.
    void reloadData();
    // The data source has rows after the ones the list holds, which are
    // unchanged: only the new rows are asked for (their heights, and widgets
    // for those that come into view). Fewer rows than before reload all.
    void appendRows();
    // A widget that left the screen under this identifier, or null.
    QWidget *dequeueReusableCell(const QString &identifier);
    // Marks a new row widget as reusable under an identifier.
    static void setReuseIdentifier(QWidget *cell, const QString &identifier);

    int numberOfRows() const { return int(m_offsets.size()) - 1; }
    // The row's place in the whole list (y from the list's top).
    QRectF rectForRow(int row) const;
    double contentHeight() const { return m_offsets.isEmpty() ? 0 : m_offsets.constLast(); }
    // The row widget while it exists, else null.
    QWidget *cellForRow(int row) const;
    int rowForCell(const QWidget *cell) const;
    QList<QWidget *> visibleCells() const; // in row order
    int contentOffset() const;
    void setContentOffset(int y);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateScrollRange();
    void layoutCells();
    void recycle(int row);

    WeakDelegate<ReusableTableViewDataSource> m_dataSource;
    QList<double> m_offsets{0}; // row tops, then the end
    QMap<int, QPointer<QWidget>> m_visible;
    QHash<QString, QList<QPointer<QWidget>>> m_pool;
    bool m_inLayout = false;

    // A drag in progress.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    int m_pressOffset = 0;
};
