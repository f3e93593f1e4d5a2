/*
 * Holds the rows that the kit's getConversationList gives for the chosen types and serves them to
 * views by role. Kit signals drive it: conversationsChanged schedules a reload that merges bursts
 * of changes, and userInfoChanged refreshes the rows that show that user. When a reload keeps the
 * same keys in the same order, the rows are updated in place. Any other reload resets the model at
 * once, or, when a move gate is set, waits at the gate and reads the list again when the gate runs
 * it. Names missing from the kit's cache are fetched once per user id, and their arrival comes
 * back as userInfoChanged.
 */
#include "ImConversationListModel.h"

#include "platform/ImKit.h"
#include "platform/RowKeyRole.h"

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
    // A change of types reloads at once instead of waiting for a signal from the kit.
    reload();
}

void ImConversationListModel::scheduleReload()
{
    // Many changes in a row (a delivery of messages) make one reload.
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    // A direct reload() in the meantime clears the flag, and this timer then does nothing.
    QTimer::singleShot(kReloadDelayMs, this, [this] {
        if (m_reloadPending)
            reload();
    });
}

namespace {

QString keyOf(const ImConversation &c)
{
    // A row's identity is its type and target id; e.g. type 1 and target "abc" give "1:abc".
    return QString::number(c.conversationType) + QLatin1Char(':') + c.targetId;
}

bool sameRows(const QList<ImConversation> &a, const QList<ImConversation> &b)
{
    // Requires the same length and the same keys in the same order; the content of a row may
    // differ.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const ImConversation &x, const ImConversation &y) { return keyOf(x) == keyOf(y); });
}

} // namespace

void ImConversationListModel::reload()
{
    m_reloadPending = false;
    // With no types chosen, the kit is not asked and the list is empty.
    const QList<ImConversation> rows =
        m_types.isEmpty() ? QList<ImConversation>() : ImKit::shared().getConversationList(m_types);
    if (sameRows(rows, m_rows)) {
        // Every conversation stays in its row: a row she presses is still
        // the one she pressed when she lets go.
        m_rows = rows;
        if (!rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(rows.size()) - 1));
        return;
    }
    if (!m_moveGate) {
        resetTo(rows);
        return;
    }
    if (m_moveWaiting)
        return; // the waiting change reads them afresh
    m_moveWaiting = true;
    const QPointer<ImConversationListModel> self(this);
    // The model may be destroyed before the gate runs the change; the guarded pointer turns the
    // change into a no-op then.
    m_moveGate([self] {
        if (!self)
            return;
        self->m_moveWaiting = false;
        // The list is read again here rather than captured earlier, so the rows are current when
        // the gate lets the change through.
        self->resetTo(self->m_types.isEmpty() ? QList<ImConversation>()
                                              : ImKit::shared().getConversationList(self->m_types));
    });
}

void ImConversationListModel::resetTo(const QList<ImConversation> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

ImConversation ImConversationListModel::conversation(int row) const
{
    // A row out of range gives an empty conversation.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : ImConversation();
}

QString ImConversationListModel::nameOf(const QString &userId) const
{
    ImUserInfo info;
    if (ImKit::shared().cachedUserInfo(userId, &info) && !info.name.isEmpty())
        return info.name;
    // Nothing here removes an id from the set, so each user is asked at most once per model, even
    // when no answer comes.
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
    // A discussion is named by its own title, else by its target id; every other type is named by
    // the partner's name.
    if (c.conversationType == ImConversationType::Discussion)
        return c.conversationTitle.isEmpty() ? c.targetId : c.conversationTitle;
    const QString name = nameOf(c.targetId);
    return name.isEmpty() ? c.targetId : name;
}

void ImConversationListModel::userChanged(const QString &userId)
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const ImConversation &c = m_rows.at(row);
        // The partner's name feeds the title, and the sender's name feeds a discussion's summary.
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
    // Only private conversations show a portrait, and only from the cache; reading this role
    // starts no fetch.
    case PortraitUrlRole: {
        ImUserInfo info;
        if (c.conversationType == ImConversationType::Private && ImKit::shared().cachedUserInfo(c.targetId, &info))
            return info.portraitUri;
        return QString();
    }
    case SummaryRole: {
        QString summary = c.latestMessage.summary().simplified();
        // An incoming discussion message is prefixed with its sender's name once that name is
        // known, as "name: summary".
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
    // The keyOf key stays the same for a conversation whatever row it moves to.
    case kRowKeyRole:
        return keyOf(c);
    default:
        return {};
    }
}
