#include "assignments/ui/StudentTileModel.h"

void StudentTileModel::setChildren(const StuAsmModeList &children, const QList<bool> &hasRow)
{
    beginResetModel();
    m_children = children;
    m_looks.clear();
    m_looks.reserve(children.size());
    for (qsizetype i = 0; i < children.size(); ++i) {
        const auto &child = children.at(i);
        m_looks.append(child ? HandInList::tileLook(*child, hasRow.value(i)) : HandInList::TileLook{});
    }
    endResetModel();
}

int StudentTileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_children.size());
}

QVariant StudentTileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_children.size())
        return {};
    const auto &child = m_children.at(index.row());
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && child)
        return child->stuName.text();
    return {};
}

QSharedPointer<StuAsmMode> StudentTileModel::childAt(int row) const
{
    return m_children.value(row);
}

HandInList::TileLook StudentTileModel::lookAt(int row) const
{
    return m_looks.value(row);
}
