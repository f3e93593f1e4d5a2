/*
 * Builds one shared StuMode per "userList" entry. An entry that is no object reads as an empty
 * object and still adds a child, so there is one child per entry.
 */
#include "administration/ClassUsers.h"

#include "core/JsonValue.h"

#include <QJsonArray>

namespace ClassUsers {

StuModeList fromReply(const QJsonObject &reply)
{
    StuModeList list;
    const QJsonArray users = reply.value(QStringLiteral("userList")).toArray();
    for (const QJsonValue &value : users) {
        const QJsonObject user = value.toObject();
        auto stu = QSharedPointer<StuMode>::create();
        stu->studentId = jsonText(user.value(QStringLiteral("userId")));
        stu->studentName = jsonText(user.value(QStringLiteral("userName")));
        stu->portraitUrl = jsonText(user.value(QStringLiteral("thumbPortraitUrl")));
        list.append(stu);
    }
    return list;
}

} // namespace ClassUsers
