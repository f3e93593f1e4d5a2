/*
 * Builds the class administration addresses. Most are TeacherCommon actions made by ApiUrl, with
 * parameters added in the order written. The two pages are built by hand under the base address.
 */
#include "administration/AdministrationUrls.h"

#include "core/ApiUrl.h"

namespace AdministrationUrls {

namespace {

ApiUrl teacherCommon(const QString &verb)
{
    return ApiUrl::action(QStringLiteral("TeacherCommon"), verb);
}

// The server's pages sit after a double slash.
QUrl page(const QString &pageAndQuery)
{
    // TolerantMode parsing corrects common mistakes in the text, such as stray spaces, instead of
    // giving an invalid URL.
    return QUrl(ApiUrl::base() + QStringLiteral("//velmora/") + pageAndQuery, QUrl::TolerantMode);
}

} // namespace

QUrl manageClassUsers(const QString &classId)
{
    return teacherCommon(QStringLiteral("manegeClsUsers")).text(QStringLiteral("classId"), classId).url();
}

QUrl studentDetailPage(const QString &classId, const QString &userId)
{
    // The ids are escaped by hand because this query string is assembled as text rather than
    // through ApiUrl parameters.
    return page(QStringLiteral("vlparentmobilepage?viewuserrelatedinfo&classId=%1&userId=%2")
                    .arg(ApiUrl::escape(classId), ApiUrl::escape(userId)));
}

QUrl editClassUser(const QString &userId)
{
    return teacherCommon(QStringLiteral("editClsUser")).text(QStringLiteral("userId"), userId).url();
}

QUrl saveUserInfo(const QString &userId, const QList<QPair<QString, QString>> &changes)
{
    ApiUrl url = teacherCommon(QStringLiteral("saveUserInfo")).text(QStringLiteral("userId"), userId);
    // One parameter for each changed row, in the order given; an empty list sends only userId.
    for (const auto &[key, value] : changes)
        url.text(key, value);
    return url.url();
}

QUrl resetPassword(const QString &userId)
{
    return teacherCommon(QStringLiteral("reSetPassword")).text(QStringLiteral("userId"), userId).url();
}

QUrl attendanceRecords(const QString &classId, const QString &day)
{
    return teacherCommon(QStringLiteral("getAttendClsRecords"))
        .text(QStringLiteral("classId"), classId)
        .text(QStringLiteral("day"), day)
        .url();
}

QUrl setSingleStatus(const QString &day, const QString &classId, const QString &userId, const QString &status)
{
    return teacherCommon(QStringLiteral("setSingleStatus"))
        .text(QStringLiteral("day"), day)
        .text(QStringLiteral("classId"), classId)
        .text(QStringLiteral("userId"), userId)
        .text(QStringLiteral("status"), status)
        .url();
}

QUrl setBatchStatus(const QString &day, const QString &classId, const QString &userIds, const QString &status)
{
    // userIds goes in through raw(), because joinedIds has escaped each id already.
    return teacherCommon(QStringLiteral("setBatchStatus"))
        .text(QStringLiteral("day"), day)
        .text(QStringLiteral("classId"), classId)
        .raw(QStringLiteral("userIds"), userIds)
        .text(QStringLiteral("status"), status)
        .url();
}

QUrl monthPage(const QString &tokenId)
{
    return page(QStringLiteral("vlmasterattend?tokenId=") + tokenId);
}

} // namespace AdministrationUrls
