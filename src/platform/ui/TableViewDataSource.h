#pragma once
#include <QString>

class TableView;
class TableViewCell;

// What a table shows: one section of rows. The table holds its data source
// without ownership.
class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView *tableView) = 0;
    // The cell for a row that comes into view: a reused one from
    // TableView::dequeueReusableCell, or a new one (the table takes it).
    virtual TableViewCell *cellForRow(TableView *tableView, int row) = 0;
    virtual int heightForRow(TableView *tableView, int row) { return 44; }
    // Names the row's item (an id), so that the table knows when a reload
    // puts another item where one was. A table whose rows give none is not
    // followed: its reloads count as moving nothing.
    virtual QString keyForRow(TableView *tableView, int row) { return {}; }
};

// What a tap on a row does. Held without ownership.
class TableViewDelegate
{
public:
    virtual ~TableViewDelegate() = default;
    virtual void didSelectRow(TableView *tableView, int row) {}
};
