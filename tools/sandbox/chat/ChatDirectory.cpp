/*
 * Builds and queries the chat's in-memory directory. Users are keyed by id, discussions keep
 * insertion order, and contacts map each user to a list without repeats. Users must be added
 * before the discussions that name them.
 */
#include "ChatDirectory.h"

void ChatDirectory::addUser(const QString &id, const QString &name)
{
    // A repeated id replaces the earlier user's name.
    users.insert(id, User{id, name});
}

void ChatDirectory::addDiscussion(const QString &id, const QString &name, const QStringList &members)
{
    QStringList known;
    // Unknown and repeated members are dropped, keeping first-seen order.
    for (const QString &member : members)
        if (hasUser(member) && !known.contains(member))
            known.append(member);
    discussions.append(Discussion{id, name, known});
}

void ChatDirectory::addContact(const QString &userId, const QString &contactId)
{
    // The contact id is not checked against users, and the contact list is created on first use.
    QStringList &list = contacts[userId];
    if (!list.contains(contactId))
        list.append(contactId);
}

const ChatDirectory::Discussion *ChatDirectory::discussion(const QString &id) const
{
    // Linear search returning the first match. The pointer is valid only until discussions
    // changes, for example through a later addDiscussion.
    for (const Discussion &d : discussions)
        if (d.id == id)
            return &d;
    return nullptr;
}

QList<ChatDirectory::Discussion> ChatDirectory::discussionsOf(const QString &userId) const
{
    QList<Discussion> list;
    for (const Discussion &d : discussions)
        if (d.members.contains(userId))
            list.append(d);
    return list;
}
