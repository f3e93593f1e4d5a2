#pragma once
#include "platform/im/ImTypes.h"

#include <QAbstractListModel>
#include <QSet>

#include <functional>

// The rows of the kit's conversation list: the conversations of the shown
// types, the one with the latest message first, each with its title (the
// discussion's name, or the partner's name from the kit's user records,
// else the partner's id), portrait address, summary, time and unread count.
// Follows the kit: new messages, read marks and user records update it.
// A change that keeps every conversation in its row (a new last message on
// the top row, a read mark) updates the rows in place; one that re-orders
// them or adds or takes away a conversation goes through the move gate
// (setMoveGate), which the list showing it gives, so that rows keep their
// places under her finger; it then reads the conversations afresh.
class ImConversationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        ConversationTypeRole = Qt::UserRole + 1,
        TargetIdRole,
        PortraitUrlRole,
        SummaryRole,
        TimeRole, // milliseconds since 1970
        UnreadRole,
    };

    explicit ImConversationListModel(QObject *parent = nullptr);

    void setDisplayConversationTypes(const QList<int> &types);
    QList<int> displayConversationTypes() const { return m_types; }

    // Reads the conversations again at once.
    void reload();
    // Where changes that move rows wait: it runs the change it is given,
    // now or later. None: at once.
    using MoveGate = std::function<void(std::function<void()> change)>;
    void setMoveGate(MoveGate gate) { m_moveGate = std::move(gate); }
    // Whether a change that moves rows waits at the gate.
    bool hasWaitingMove() const { return m_moveWaiting; }
    ImConversation conversation(int row) const;
    QString title(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void scheduleReload();
    void resetTo(const QList<ImConversation> &rows);
    QString nameOf(const QString &userId) const;
    void userChanged(const QString &userId);

    static constexpr int kReloadDelayMs = 100;
    QList<int> m_types;
    QList<ImConversation> m_rows;
    mutable QSet<QString> m_asked;
    bool m_reloadPending = false;
    MoveGate m_moveGate;
    bool m_moveWaiting = false;
};
