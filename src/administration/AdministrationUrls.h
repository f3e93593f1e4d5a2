#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The addresses of class administration: the server address setting, then
// the action or page. The session token goes in as it is; ids that came in
// replies (`classId`, `userId`) and typed values are escaped as query
// values, so a plain id is unchanged and no value can add or cut a
// parameter.
namespace AdministrationUrls {

// The children of the class being managed.
QUrl manageClassUsers(const QString &classId);
// The child's detail page ("//velmora/vlparentmobilepage?viewuserrelatedinfo…").
QUrl studentDetailPage(const QString &classId, const QString &userId);
// A child's record: load, save (the changed rows as key and value, in
// order), password reset.
QUrl editClassUser(const QString &userId);
QUrl saveUserInfo(const QString &userId, const QList<QPair<QString, QString>> &changes);
QUrl resetPassword(const QString &userId);

// Attendance of a class on a day ("yyyyMMdd").
QUrl attendanceRecords(const QString &classId, const QString &day);
QUrl setSingleStatus(const QString &day, const QString &classId, const QString &userId, const QString &status);
// `userIds` as Attendance::joinedIds() makes it (each id escaped already).
QUrl setBatchStatus(const QString &day, const QString &classId, const QString &userIds, const QString &status);
// The month page of the teacher's classes ("//velmora/vlmasterattend?tokenId=…").
QUrl monthPage(const QString &tokenId);

} // namespace AdministrationUrls
