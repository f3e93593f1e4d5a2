#include "ImConversationListModel.h"

#include "platform/ImKit.h"

#include <QPointer>
#include <QTimer>

ImConversationListModel::ImConversationListModel(QObject *parent) : QAbstractListModel(parent)
{
    ImKit &kit = ImKit::shared();
    connect(&kit, &ImKit::conversationsChanged, this, &ImConversationListModel::scheduleReload);
    connect(&kit, &ImKit::userInfoChanged, this, &ImConversationListModel::userChanged);
}

void ImConversationListModel::setDisplayConversationTypes(const QList<int> &types)
{
    m_types = types;
    reload();
}

void ImConversationListModel::scheduleReload()
{
    // Many changes in a row (a delivery of messages) make one reload.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    QTimer::singleShot(kReloadDelayMs, this, [this] {
        if (m_reloadPending)
            reload();
    });
}

void ImConversationListModel::reload()
{
    m_reloadPending = false;
    beginResetModel();
    m_rows = m_types.isEmpty() ? QList<ImConversation>() : ImKit::shared().getConversationList(m_types);
    endResetModel();
}

ImConversation ImConversationListModel::conversation(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : ImConversation();
}

QString ImConversationListModel::nameOf(const QString &userId) const
{
    ImUserInfo info;
    if (ImKit::shared().cachedUserInfo(userId, &info) && !info.name.isEmpty())
        return info.name;
    if (!m_asked.contains(userId)) {
        // The answer, when one comes, arrives as userInfoChanged.
        m_asked.insert(userId);
        ImKit::shared().userInfo(userId, [](const ImUserInfo &) {});
    }
    return {};
}

QString ImConversationListModel::title(int row) const
{
    const ImConversation c = conversation(row);
    if (c.conversationType == ImConversationType::Discussion)
        return c.conversationTitle.isEmpty() ? c.targetId : c.conversationTitle;
    const QString name = nameOf(c.targetId);
    return name.isEmpty() ? c.targetId : name;
}

void ImConversationListModel::userChanged(const QString &userId)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const ImConversation &c = m_rows.at(row);
        if (c.targetId == userId || c.latestMessage.senderUserId == userId)
            Q_EMIT dataChanged(index(row), index(row));
    }
}

int ImConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ImConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ImConversation &c = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return title(index.row());
    case ConversationTypeRole:
        return c.conversationType;
    case TargetIdRole:
        return c.targetId;
    case PortraitUrlRole: {
        ImUserInfo info;
        if (c.conversationType == ImConversationType::Private && ImKit::shared().cachedUserInfo(c.targetId, &info))
            return info.portraitUri;
        return QString();
    }
    case SummaryRole: {
        QString summary = c.latestMessage.summary().simplified();
        if (c.conversationType == ImConversationType::Discussion && !c.latestMessage.outgoing) {
            const QString sender = nameOf(c.latestMessage.senderUserId);
            if (!sender.isEmpty())
                summary = sender + QStringLiteral(": ") + summary;
        }
        return summary;
    }
    case TimeRole:
        return c.sentTime;
    case UnreadRole:
        return c.unreadMessageCount;
    default:
        return {};
    }
}
