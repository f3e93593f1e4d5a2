#pragma once
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class SandboxServer;
class SandboxStore;

// The teacher's notices: the tables (with a few demo notices at first
// start), their pictures under /velmora/notice/, and the server page
// vlteachernotification: the list, newest first, with title, day, classes
// and read counts; a notice's own page (content, pictures) with its
// deleteNotification(). The page calls jsFunctionIsShowADDFabuDel with
// (1,0,0) on the list and (0,0,1) on a notice. A wrong token gets a
// signed-out page. Everything shown is escaped; a notice body keeps only
// its line breaks. Each notice is read or unread by the teacher: opening
// its page reads it, and a notice she sends is read from the start.
class NoticePages
{
public:
    static bool install(SandboxServer &server, SandboxStore &store);
    // Stores a notice of the teacher to the classes; its id, or 0.
    static qint64 store(SandboxStore &store, const SandboxServer &server, const QString &teacherId,
                        const QStringList &classIds, const QString &title, const QString &content,
                        const QList<QImage> &pictures);
    // How many of the teacher's stored notices she has not read.
    static int unreadCount(SandboxStore &store, const QString &teacherId);
};
