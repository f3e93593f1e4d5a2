#pragma once
#include "assignments/HandInList.h"
#include "assignments/StuAsmMode.h"

#include <QAbstractListModel>

// The children of the hub's grid, one tile each, in display order, with
// what each tile shows. Each tile names its child (kRowKeyRole: the child's
// id), so that the grid knows when another child comes to lie where one was.
class StudentTileModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The children and, per child, whether it has a row in the children
    // table (the row's values are in the record already). Children in the
    // order shown already are updated in place (a press on a tile stays
    // with it); any other list is laid out anew.
    void setChildren(const StuAsmModeList &children, const QList<bool> &hasRow);
    // Whether `children` are the children shown, in the order shown.
    bool showsInOrder(const StuAsmModeList &children) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QSharedPointer<StuAsmMode> childAt(int row) const;
    HandInList::TileLook lookAt(int row) const;

private:
    static QString keyOf(const QSharedPointer<StuAsmMode> &child);

    StuAsmModeList m_children;
    QList<HandInList::TileLook> m_looks;
};
