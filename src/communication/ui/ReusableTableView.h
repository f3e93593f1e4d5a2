#pragma once
#include "platform/WeakDelegate.h"
#include "platform/ui/RowPlaces.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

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
    // Names the row's item (an id), so that the list knows when a reload
    // puts another item where one was; none: its reloads move nothing.
    virtual QString keyForRow(ReusableTableView *table, int row) { return {}; }
};

// A list of rows of different heights whose row widgets exist only for the
// rows in view and a screen either side, and are reused for other rows as
// the list scrolls. One section; rows are as wide as the view. Scrolls with
// the wheel and by dragging (mouse or finger) anywhere on it.
//
// A reload that puts another item where one was on screen (by the data
// source's keys) counts as come in for presses on the list
// (InputGate::rowsMoved); changes that come by themselves go through
// whenStill, so that rows keep their places under her finger.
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
    // Runs `change` (which changes the rows and reloads) once her finger is
    // off the list (InputGate::whenStill); dropped with `context`.
    void whenStill(const QObject *context, std::function<void()> change);
    // The items in view and where they lie (by the data source's keys).
    RowPlaces rowPlaces() const;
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
    // Measures the rows from `known` on and lays out the rows in view.
    void layOutRowsFrom(int known);
    void layoutCells();
    void recycle(int row);

    WeakDelegate<ReusableTableViewDataSource> m_dataSource;
    QList<double> m_offsets{0}; // row tops, then the end
    QMap<int, QPointer<QWidget>> m_visible;
    QMap<int, QString> m_keys; // the items of the rows with a widget
    QHash<QString, QList<QPointer<QWidget>>> m_pool;
    bool m_inLayout = false;

    // A drag in progress.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    int m_pressOffset = 0;
};
