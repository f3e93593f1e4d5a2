#pragma once
#include "platform/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class ExpandableTableView;
class ExpandableTableViewCell;

// What an expandable table shows. Rows are counted per section; each row is
// a head row with `numberOfSubRows` sub-rows beneath it. Heights are asked
// by the table's running row index: a head row, then its sub-rows while it
// is unfolded, then the next head row.
class ExpandableTableViewDataSource
{
public:
    virtual ~ExpandableTableViewDataSource() = default;
    virtual int numberOfSections(ExpandableTableView *) { return 1; }
    virtual int numberOfRows(ExpandableTableView *table, int section) = 0;
    virtual int numberOfSubRows(ExpandableTableView *table, int section, int row) { return 0; }
    virtual int heightForRow(ExpandableTableView *table, int tableRow) { return 44; }
    // The head row's cell; the same cell may be handed back every time.
    virtual ExpandableTableViewCell *cellForRow(ExpandableTableView *table, int section, int row) = 0;
    // A sub-row's view (1 for the first sub-row); the same view may be handed back.
    virtual QWidget *cellForSubRow(ExpandableTableView *table, int section, int row, int subRow) = 0;
};

// A small table that does not scroll: head rows that fold and unfold their
// sub-rows when tapped (head rows start folded), and a footer view after the
// last row. It has no separators; what lies past its bottom is cut off.
// Views handed to it become its children; views it no longer shows are
// hidden (the data source may hand them back later).
class ExpandableTableView : public QWidget
{
    Q_OBJECT
public:
    explicit ExpandableTableView(QWidget *parent = nullptr);

    void setDataSource(ExpandableTableViewDataSource *dataSource) { m_dataSource.set(dataSource); }
    // The footer keeps its own height; it takes the table's width.
    void setTableFooterView(QWidget *footer);
    QWidget *tableFooterView() const { return m_footer; }

    // Asks the data source again for everything shown.
    void reloadData();

    // The head row's cell as the table shows it now, or null.
    ExpandableTableViewCell *cellForRow(int section, int row) const;
    // The sub-row's view while it is shown, else null.
    QWidget *subRowView(int section, int row, int subRow) const;
    bool isExpanded(int section, int row) const;
    void setExpanded(int section, int row, bool expanded);

Q_SIGNALS:
    void expansionChanged(int section, int row, bool expanded);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placed
    {
        int section, row, subRow; // subRow 0: the head row
        QPointer<QWidget> view;
    };
    void toggle(int section, int row);

    WeakDelegate<ExpandableTableViewDataSource> m_dataSource;
    QPointer<QWidget> m_footer;
    QList<Placed> m_placed;
    QList<QPair<int, int>> m_expanded; // (section, row) unfolded
};
