#pragma once
#include "platform/im/ImTypes.h"

#include <QAbstractListModel>
#include <QSet>

// The rows of the kit's conversation list: the conversations of the shown
// types, the one with the latest message first, each with its title (the
// discussion's name, or the partner's name from the kit's user records,
// else the partner's id), portrait address, summary, time and unread count.
// Follows the kit: new messages, read marks and user records update it.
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
    ImConversation conversation(int row) const;
    QString title(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void scheduleReload();
    QString nameOf(const QString &userId) const;
    void userChanged(const QString &userId);

    static constexpr int kReloadDelayMs = 100;
    QList<int> m_types;
    QList<ImConversation> m_rows;
    mutable QSet<QString> m_asked;
    bool m_reloadPending = false;
};
