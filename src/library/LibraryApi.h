#pragma once
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;

// The library's server actions under Common.action and the one way every
// library screen sends them and reads their answers. Each builder takes the
// session token it is to carry (screens that copy the token when they load
// pass their copy). Codes of our own (age group, top-level category) go in
// as they are; ids and words from elsewhere are escaped as one value each,
// so digits pass unchanged and nothing in them can add or cut a parameter.
namespace LibraryApi {

// The age groups in the order the chooser lists them, and their codes.
QStringList ageLabels();
// "0-3岁" → "1" … "全部" → "5"; nothing for any other label.
std::optional<QString> ageCateForLabel(const QString &label);

// Top-level categories.
inline const QString kListen = QStringLiteral("1");
inline const QString kLook = QStringLiteral("2");
inline const QString kLearn = QStringLiteral("3");
inline const QString kParenting = QStringLiteral("4");
inline const QString kTeachingResearch = QStringLiteral("5");

QUrl getCagetInfo(const QString &token, const QString &cate1Id);
QUrl getLibraryByCate2(const QString &token, const QString &ageCate, const QString &cate1Id, const QString &cate2Id);
QUrl getLibraryByCate3(const QString &token, const QString &ageCate, const QString &cate1Id, const QString &cate2Id,
                       const QString &cate3Id);
QUrl getSearchResults(const QString &token, const QString &topicName);
QUrl getHottestLibrarySearchTopics(const QString &token);
QUrl favourLibrary(const QString &token, const QString &libId, bool favour);
QUrl getFavouredLibraryList(const QString &token);
QUrl getDownloadedLibraryList(const QString &token);
// "downloadLibraryFile&tokenId=<token>&&libId=<libId>": the empty pair stays.
QUrl downloadLibraryFile(const QString &token, const QString &libId);

using Answer = std::function<void(const QJsonObject &answer)>;
using Failed = std::function<void(const RequestError &error)>;

// Sends one GET and reads its answer:
// - a success without a body does nothing;
// - "10005" shows the signed-in-elsewhere alert in `wording` and drops the
//   answer; "10001" shows "服务器异常" and reads on;
// - any other code, and a body that is not a JSON object, read on (the
//   latter as an empty object, so lists come out empty);
// - a transport failure shows the error's text in the progress overlay,
//   then calls `failed` when given.
// `answer` runs on the main thread. `owner` is kept alive until the reply
// has been handled. With `isCurrent`, an answer or failure that arrives
// when it says false is dropped unseen (a list that asked again since).
struct Options
{
    ReplyHandler::Wording wording = ReplyHandler::Wording::Login;
    std::function<bool()> isCurrent;
    Failed failed;
};
RequestOperation *send(const QUrl &url, QObject *owner, Answer answer, Options options = {});

} // namespace LibraryApi
