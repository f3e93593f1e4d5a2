#pragma once
#include "administration/StuMode.h"

#include <QJsonObject>

// The children of a managed class, from the "userList" of its reply: one
// child per entry, in reply order, with `studentId` from "userId",
// `studentName` from "userName" and `portraitUrl` from "thumbPortraitUrl"
// (each read as text); the other fields stay empty. No list, no children.
namespace ClassUsers {

StuModeList fromReply(const QJsonObject &reply);

} // namespace ClassUsers
