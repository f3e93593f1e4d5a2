#pragma once
#include "communication/WFMessageBody.h"
#include "communication/YMTextData.h"

#include <QUrl>
#include <QWeakPointer>
#include <optional>

// The post, and the comment of it, that a pop-over, a sheet or the comment
// bar was opened for. Rows are rebuilt whenever a page arrives, so an action
// keeps the post rather than a row number and finds the post's row again
// when it is carried out: the same record, or after a reload the record of
// the same server id.
struct CirclePostRef
{
    QWeakPointer<WFMessageBody> post;
    QString messageId;
    int commentIndex = -1;              // the comment's index when it was chosen
    std::optional<WFReplyBody> comment; // the comment as it was then

    static CirclePostRef to(const QSharedPointer<WFMessageBody> &post, int commentIndex = -1);
};

// What the feed's favour, comment and delete actions do to a post and to
// its row's layout model, and the requests they send. No widgets.
class ClassCirclePostActions
{
public:
    ClassCirclePostActions() = delete;

    // The row showing `post`, or -1 when no row shows it (any more).
    static int rowOf(const YMTextDataList &rows, const WFMessageBody *post);
    // The row of the referenced post: the row showing that record, else the
    // row showing a post of the same id; -1 when no row shows it.
    static int rowOf(const YMTextDataList &rows, const CirclePostRef &ref);

    // The referenced comment's index in its post now: the remembered index
    // while it still holds that comment, else the first equal comment;
    // -1 when the comment is gone.
    static qsizetype commentIndex(const WFMessageBody &post, const CirclePostRef &ref);

    // She may delete any comment under her own post and her own comments.
    static bool canDeleteComment(const WFMessageBody &post, const WFReplyBody &comment, const QString &userName);

    // Flips her favour of the row's post: her name is appended, or every
    // entry of it removed. The model is derived anew (the text folds again)
    // and its favour line measured for `width`. True when she now favours it.
    static bool toggleFavour(YMTextData &row, const QString &userName, float width);
    // Appends her comment and measures the comment block again.
    static void addComment(YMTextData &row, const QString &userName, const QString &text, float width);
    // Removes the comment at `index` and measures the comment block again;
    // gives the removed comment.
    static std::optional<WFReplyBody> removeComment(YMTextData &row, qsizetype index, float width);
    // Measures the comment block again after the record's comments changed.
    static void remeasureReplies(YMTextData &row, float width) { measureReplies(row, width); }
    // Her comment with this text that the server has not yet given an id
    // (the last such); -1 when there is none.
    static qsizetype pendingComment(const WFMessageBody &post, const QString &userName, const QString &text);

    // The five requests; every value is escaped on its own.
    static QUrl favourUrl(const QString &messageId);
    static QUrl unFavourUrl(const QString &messageId);
    static QUrl commentUrl(const QString &messageId, const QString &comment);
    static QUrl deletePostUrl(const QString &messageId);
    static QUrl deleteCommentUrl(const QString &messageCommentId);

private:
    static void measureReplies(YMTextData &row, float width);
};
