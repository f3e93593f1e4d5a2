#pragma once
#include "assignments/HandInList.h"
#include "assignments/StuAsmMode.h"

#include <QAbstractListModel>

// The children of the hub's grid, one tile each, in display order, with
// what each tile shows.
class StudentTileModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The children and, per child, whether it has a row in the children
    // table (the row's values are in the record already).
    void setChildren(const StuAsmModeList &children, const QList<bool> &hasRow);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QSharedPointer<StuAsmMode> childAt(int row) const;
    HandInList::TileLook lookAt(int row) const;

private:
    StuAsmModeList m_children;
    QList<HandInList::TileLook> m_looks;
};
