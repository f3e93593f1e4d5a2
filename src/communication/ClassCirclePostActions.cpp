/*
 * Works out what the feed's favour, comment and delete actions do to a post record and its row,
 * and builds their request URLs. A CirclePostRef made when an action opens holds a weak pointer,
 * the message id, and the comment with its index. When the action runs, rowOf finds the row again,
 * by record first and then by id, and commentIndex finds the comment again. toggleFavour,
 * addComment and removeComment then change the record and remeasure only the block that changed.
 */
#include "communication/ClassCirclePostActions.h"

#include "core/ApiUrl.h"

#include <algorithm>

int ClassCirclePostActions::rowOf(const YMTextDataList &rows, const WFMessageBody *post)
{
    // A null post never matches, even when some row holds a null body.
    if (!post)
        return -1;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i) && rows.at(i)->messageBody().get() == post)
            return int(i);
    return -1;
}

CirclePostRef CirclePostRef::to(const QSharedPointer<WFMessageBody> &post, int commentIndex)
{
    CirclePostRef ref;
    if (!post)
        return ref;
    ref.post = post;
    ref.messageId = post->messageId;
    // An out-of-range index leaves commentIndex at -1 and comment empty, so commentIndex later
    // gives -1.
    if (commentIndex >= 0 && commentIndex < post->posterReplies.size()) {
        ref.commentIndex = commentIndex;
        ref.comment = post->posterReplies.at(commentIndex);
    }
    return ref;
}

int ClassCirclePostActions::rowOf(const YMTextDataList &rows, const CirclePostRef &ref)
{
    // The weak pointer is null once the rows holding the record are gone, and the search by
    // pointer then gives -1.
    const QSharedPointer<WFMessageBody> post = ref.post.toStrongRef();
    if (const int row = rowOf(rows, post.get()); row >= 0)
        return row;
    // Without an id, the fallback would match any post that also has an empty id, so it is not
    // tried.
    if (ref.messageId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i) && rows.at(i)->messageBody() && rows.at(i)->messageBody()->messageId == ref.messageId)
            return int(i);
    return -1;
}

qsizetype ClassCirclePostActions::commentIndex(const WFMessageBody &post, const CirclePostRef &ref)
{
    if (!ref.comment)
        return -1;
    const QList<WFReplyBody> &replies = post.posterReplies;
    // A comment chosen before the server gave its id is the same comment
    // once the id has arrived.
    const auto same = [&ref](const WFReplyBody &reply) {
        // A comment that already had an id is compared whole with ==. One chosen before its id
        // arrived is matched on author, addressee and text only, so it is still found after the
        // server fills in the id.
        if (ref.comment->messageCommentId)
            return reply == *ref.comment;
        return reply.replyUser == ref.comment->replyUser && reply.repliedUser == ref.comment->repliedUser &&
               reply.replyInfo == ref.comment->replyInfo;
    };
    // Checking the remembered index first picks the intended one of several identical comments
    // when it is still in place.
    if (ref.commentIndex >= 0 && ref.commentIndex < replies.size() && same(replies.at(ref.commentIndex)))
        return ref.commentIndex;
    const auto it = std::find_if(replies.cbegin(), replies.cend(), same);
    return it == replies.cend() ? -1 : it - replies.cbegin();
}

qsizetype ClassCirclePostActions::pendingComment(const WFMessageBody &post, const QString &userName,
                                                 const QString &text)
{
    // Searching from the end gives the latest unconfirmed comment with this text when she sent the
    // same text twice.
    for (qsizetype i = post.posterReplies.size() - 1; i >= 0; --i) {
        const WFReplyBody &reply = post.posterReplies.at(i);
        if (!reply.messageCommentId && reply.replyUser == userName && reply.replyInfo == text)
            return i;
    }
    return -1;
}

bool ClassCirclePostActions::canDeleteComment(const WFMessageBody &post, const WFReplyBody &comment,
                                              const QString &userName)
{
    return post.posterName == userName || comment.replyUser == userName;
}

bool ClassCirclePostActions::toggleFavour(YMTextData &row, const QString &userName, float width)
{
    const QSharedPointer<WFMessageBody> post = row.messageBody();
    if (!post)
        return false;
    if (post->isFavour)
        post->removeFavour(userName);
    else
        post->addFavour(userName);
    // Setting the body again derives the model anew from the changed record. The cached favour
    // text is emptied so the height below is computed from the new list.
    row.setMessageBody(post);
    row.attributedDataFavour.clear();
    row.favourHeight = row.calculateFavourHeightWithWidth(width);
    return post->isFavour;
}

void ClassCirclePostActions::measureReplies(YMTextData &row, float width)
{
    // The same body is set again so the row reflects the record's current comments. The reply
    // caches are emptied before the comment height is measured.
    row.setMessageBody(row.messageBody());
    row.completionReplySource.clear();
    row.attributedDataReply.clear();
    row.replyHeight = row.calculateReplyHeightWithWidth(width);
}

void ClassCirclePostActions::addComment(YMTextData &row, const QString &userName, const QString &text, float width)
{
    const QSharedPointer<WFMessageBody> post = row.messageBody();
    if (!post)
        return;
    post->addComment(userName, text);
    measureReplies(row, width);
}

std::optional<WFReplyBody> ClassCirclePostActions::removeComment(YMTextData &row, qsizetype index, float width)
{
    const QSharedPointer<WFMessageBody> post = row.messageBody();
    if (!post || index < 0 || index >= post->posterReplies.size())
        return std::nullopt;
    // Copied before removal, since removeComment drops the entry from the list.
    WFReplyBody removed = post->posterReplies.at(index);
    post->removeComment(index);
    measureReplies(row, width);
    return removed;
}

namespace {

ApiUrl common(const char *verb)
{
    // Every request goes to the Common action, and the verb names the operation.
    return ApiUrl::action(QStringLiteral("Common"), QString::fromLatin1(verb));
}

} // namespace

QUrl ClassCirclePostActions::favourUrl(const QString &messageId)
{
    return common("favourMessage").text(QStringLiteral("messageId"), messageId).url();
}

QUrl ClassCirclePostActions::unFavourUrl(const QString &messageId)
{
    return common("unFavourMessage").text(QStringLiteral("messageId"), messageId).url();
}

QUrl ClassCirclePostActions::commentUrl(const QString &messageId, const QString &comment)
{
    // targetUserId is always sent as "0"; the comment text goes into its own escaped value.
    return common("commentMessage")
        .text(QStringLiteral("messageId"), messageId)
        .text(QStringLiteral("targetUserId"), QStringLiteral("0"))
        .text(QStringLiteral("comment"), comment)
        .url();
}

QUrl ClassCirclePostActions::deletePostUrl(const QString &messageId)
{
    return common("deleteClsMsg").text(QStringLiteral("messageId"), messageId).url();
}

QUrl ClassCirclePostActions::deleteCommentUrl(const QString &messageCommentId)
{
    return common("deleteClsMsgComment").text(QStringLiteral("messageCommentId"), messageCommentId).url();
}
