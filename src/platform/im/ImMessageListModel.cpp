#include "ImMessageListModel.h"

#include "platform/ImKit.h"
#include "platform/RowKeyRole.h"

ImMessageListModel::ImMessageListModel(int conversationType, const QString &targetId, QObject *parent)
    : QAbstractListModel(parent), m_type(conversationType), m_target(targetId)
{
    ImKit &kit = ImKit::shared();
    connect(&kit, &ImKit::messagesReceived, this, [this](const QList<ImMessage> &messages) {
        QList<ImMessage> mine;
        for (const ImMessage &m : messages)
            if (belongs(m))
                mine.append(m);
        append(mine);
    });
    connect(&kit, &ImKit::messageAdded, this, [this](const ImMessage &m) {
        if (belongs(m))
            append({m});
    });
    connect(&kit, &ImKit::messageChanged, this, [this](const ImMessage &m) {
        if (belongs(m))
            change(m);
    });
}

bool ImMessageListModel::belongs(const ImMessage &m) const
{
    return m.conversationType == m_type && m.targetId == m_target;
}

void ImMessageListModel::loadLatest(int count)
{
    beginResetModel();
    m_rows = ImKit::shared().getLatestMessages(m_type, m_target, count);
    endResetModel();
}

bool ImMessageListModel::loadEarlier(int count)
{
    const qint64 oldest = m_rows.isEmpty() ? 0 : m_rows.first().messageId;
    if (m_rows.isEmpty() || oldest <= 0)
        return false;
    const QList<ImMessage> earlier = ImKit::shared().getLatestMessages(m_type, m_target, count, oldest);
    if (earlier.isEmpty())
        return false;
    beginInsertRows({}, 0, int(earlier.size()) - 1);
    m_rows = earlier + m_rows;
    endInsertRows();
    // The old first row may no longer start a run.
    const QModelIndex next = index(int(earlier.size()));
    Q_EMIT dataChanged(next, next);
    return true;
}

void ImMessageListModel::append(const QList<ImMessage> &messages)
{
    QList<ImMessage> fresh;
    for (const ImMessage &m : messages)
        if (m.messageId == 0 || rowOf(m.messageId) < 0)
            fresh.append(m);
    if (fresh.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(fresh.size()) - 1);
    m_rows += fresh;
    endInsertRows();
    Q_EMIT appended(first, int(m_rows.size()) - 1);
}

void ImMessageListModel::change(const ImMessage &m)
{
    const int row = rowOf(m.messageId);
    if (row < 0)
        return;
    m_rows[row] = m;
    Q_EMIT dataChanged(index(row), index(row));
}

ImMessage ImMessageListModel::message(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : ImMessage();
}

int ImMessageListModel::rowOf(qint64 messageId) const
{
    // Recent messages change most: search from the end.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row)
        if (m_rows.at(row).messageId == messageId)
            return row;
    return -1;
}

bool ImMessageListModel::showsTime(int row) const
{
    if (row <= 0)
        return row == 0 && !m_rows.isEmpty();
    return ImTime::startsNewRun(m_rows.at(row - 1).sentTime, m_rows.at(row).sentTime);
}

int ImMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ImMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case MessageRole:
        return QVariant::fromValue(m_rows.at(index.row()));
    case ShowsTimeRole:
        return showsTime(index.row());
    case Qt::DisplayRole:
        return m_rows.at(index.row()).summary();
    case kRowKeyRole: {
        const qint64 id = m_rows.at(index.row()).messageId;
        return id > 0 ? QString::number(id) : QString();
    }
    default:
        return {};
    }
}
