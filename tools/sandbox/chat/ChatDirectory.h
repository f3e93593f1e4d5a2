#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Who may use the sandbox's chat service: every user (a teacher by her user
// id, a child's parents by the child's id), the discussions with their
// members, and whom each user is shown as a contact.
struct ChatDirectory
{
    struct User
    {
        QString id;
        QString name;
    };
    struct Discussion
    {
        QString id;
        QString name;
        QStringList members;
    };

    void addUser(const QString &id, const QString &name);
    // Members that are not users are left out.
    void addDiscussion(const QString &id, const QString &name, const QStringList &members);
    void addContact(const QString &userId, const QString &contactId);

    bool hasUser(const QString &id) const { return users.contains(id); }
    const Discussion *discussion(const QString &id) const;
    QList<Discussion> discussionsOf(const QString &userId) const;
    QStringList contactsOf(const QString &userId) const { return contacts.value(userId); }

    QHash<QString, User> users;
    QList<Discussion> discussions; // in the order they were added
    QHash<QString, QStringList> contacts;
};
