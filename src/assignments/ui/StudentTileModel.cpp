/*
 * Holds the children shown in the hub's grid, with one TileLook per child computed when the list
 * is set. setChildren compares the new list with the shown one by child id: the same ids in the
 * same order are updated in place with dataChanged, and anything else resets the model. data gives
 * the name for display and accessibility and the id under kRowKeyRole. childAt and lookAt give an
 * empty value for rows out of range.
 */
#include "assignments/ui/StudentTileModel.h"

#include "platform/RowKeyRole.h"

QString StudentTileModel::keyOf(const QSharedPointer<StuAsmMode> &child)
{
    // A null child gets an empty key, so two null entries compare equal in showsInOrder.
    return child ? child->stuId.text() : QString();
}

bool StudentTileModel::showsInOrder(const StuAsmModeList &children) const
{
    // The four-iterator std::equal also compares lengths, so a list that grew or shrank counts as
    // a change.
    return std::equal(m_children.cbegin(), m_children.cend(), children.cbegin(), children.cend(),
                      [](const auto &shown, const auto &child) { return keyOf(shown) == keyOf(child); });
}

void StudentTileModel::setChildren(const StuAsmModeList &children, const QList<bool> &hasRow)
{
    QList<HandInList::TileLook> looks;
    looks.reserve(children.size());
    for (qsizetype i = 0; i < children.size(); ++i) {
        const auto &child = children.at(i);
        // hasRow.value(i) yields false when hasRow is shorter than the list of children.
        looks.append(child ? HandInList::tileLook(*child, hasRow.value(i)) : HandInList::TileLook{});
    }
    if (showsInOrder(children)) {
        m_children = children;
        m_looks = looks;
        // Repaints every tile without moving any of them. An empty list emits nothing, since it
        // has no row range.
        if (!m_children.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_children.size()) - 1));
        return;
    }
    // A reset drops the view's rows and indexes, which is why it is used only when the order or
    // membership differs.
    beginResetModel();
    m_children = children;
    m_looks = looks;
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
    if (role == kRowKeyRole)
        return keyOf(child);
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
