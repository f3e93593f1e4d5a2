/*
 * Builds the URLs of the library's Common actions and sends them through one handler. Each builder
 * starts from common(), which adds the verb and the token; ids and words go in through text, and
 * fixed codes go in through raw. send wires a request's success and failure to the shared reply
 * checks, to the optional staleness test, and then to the caller's callbacks, and starts it.
 */
#include "library/LibraryApi.h"

#include "core/ApiUrl.h"
#include "core/Reply.h"

#include <QLoggingCategory>

// The category is defined here, and other library files declare it to log under the same name.
Q_LOGGING_CATEGORY(lcLibrary, "tc.library")

namespace LibraryApi {

namespace {

ApiUrl common(const QString &verb, const QString &token)
{
    return ApiUrl::action(QStringLiteral("Common"), verb, token);
}

} // namespace

QStringList ageLabels()
{
    return {QStringLiteral("0-3岁"), QStringLiteral("3-4岁"), QStringLiteral("4-5岁"), QStringLiteral("5-6岁"),
            QStringLiteral("全部")};
}

std::optional<QString> ageCateForLabel(const QString &label)
{
    const qsizetype index = ageLabels().indexOf(label);
    if (index < 0)
        return std::nullopt;
    // The code is the label's position plus one, so "3-4岁" at index 1 gives "2".
    return QString::number(index + 1);
}

QUrl getCagetInfo(const QString &token, const QString &cate1Id)
{
    return common(QStringLiteral("getCagetInfo"), token).text(QStringLiteral("cate1Id"), cate1Id).url();
}

QUrl getLibraryByCate2(const QString &token, const QString &ageCate, const QString &cate1Id, const QString &cate2Id)
{
    return common(QStringLiteral("getLibraryByCate2"), token)
        .text(QStringLiteral("ageCate"), ageCate)
        .text(QStringLiteral("cate1Id"), cate1Id)
        .text(QStringLiteral("cate2Id"), cate2Id)
        .raw(QStringLiteral("libraryType"), QStringLiteral("1"))
        .url();
}

QUrl getLibraryByCate3(const QString &token, const QString &ageCate, const QString &cate1Id, const QString &cate2Id,
                       const QString &cate3Id)
{
    return common(QStringLiteral("getLibraryByCate3"), token)
        .text(QStringLiteral("ageCate"), ageCate)
        .text(QStringLiteral("cate1Id"), cate1Id)
        .text(QStringLiteral("cate2Id"), cate2Id)
        .text(QStringLiteral("cate3Id"), cate3Id)
        .raw(QStringLiteral("libraryType"), QStringLiteral("1"))
        .url();
}

QUrl getSearchResults(const QString &token, const QString &topicName)
{
    return common(QStringLiteral("getSearchResults"), token)
        .text(QStringLiteral("topicName"), topicName)
        .raw(QStringLiteral("libraryType"), QStringLiteral("1"))
        .raw(QStringLiteral("limitBegin"), QStringLiteral("0"))
        .url();
}

QUrl getHottestLibrarySearchTopics(const QString &token)
{
    return common(QStringLiteral("getHottestLibrarySearchTopics"), token).url();
}

QUrl favourLibrary(const QString &token, const QString &libId, bool favour)
{
    return common(QStringLiteral("favourLibrary"), token)
        .text(QStringLiteral("libId"), libId)
        .raw(QStringLiteral("isDeleted"), favour ? QStringLiteral("0") : QStringLiteral("1"))
        .url();
}

QUrl getFavouredLibraryList(const QString &token)
{
    return common(QStringLiteral("getFavouredLibraryList"), token).url();
}

QUrl getDownloadedLibraryList(const QString &token)
{
    return common(QStringLiteral("getDownloadedLibraryList"), token).url();
}

QUrl downloadLibraryFile(const QString &token, const QString &libId)
{
    return common(QStringLiteral("downloadLibraryFile"), token)
        .literal(QStringLiteral("&"))
        .text(QStringLiteral("libId"), libId)
        .url();
}

RequestOperation *send(const QUrl &url, QObject *owner, Answer answer, Options options)
{
    // Without an isCurrent test, every reply counts as current.
    auto current = [isCurrent = options.isCurrent] { return !isCurrent || isCurrent(); };
    auto *op = RequestOperation::get(url);
    op->setOwner(owner);
    op->onSuccess([answer, current, wording = options.wording](RequestOperation *op, const QByteArray &body) {
        // A stale answer is dropped before any check, so it shows no alert either.
        if (!current()) {
            qCDebug(lcLibrary) << "dropped an answer that a later request overtook";
            return;
        }
        // An empty body is not parsed, so no error code is checked or shown for it.
        if (body.isEmpty())
            return;
        const std::optional<QJsonValue> reply = Reply::textJson(body, op->contentType());
        // The verb only: the rest of the query carries the token.
        qCDebug(lcLibrary) << "answer of" << op->url().query().section(QLatin1Char('&'), 0, 0) << body.size()
                           << "bytes";
        // The check runs before the caller's answer, and only the signed-in-elsewhere outcome
        // stops the answer from being delivered.
        if (ReplyHandler::check(reply, wording) == ReplyHandler::Outcome::SignedInElsewhere)
            return;
        if (answer)
            answer(Reply::object(reply));
    });
    op->onFailure([current, failed = options.failed](RequestOperation *, const RequestError &error) {
        // Stale failures are dropped as well, so a list that asked again shows no error for its
        // earlier request.
        if (!current())
            return;
        ReplyHandler::showTransportFailure(error);
        if (failed)
            failed(error);
    });
    op->start();
    return op;
}

} // namespace LibraryApi
