/*
 * Keeps the class-circle feed's paging state and turns server answers into layout rows. pullDown
 * or pullUp makes a Request stamped with the current generation. Its answer is read into a Page,
 * which touches no member, and then applied. apply drops the Page when a later pullDown has moved
 * the generation on; otherwise it merges the posts into contentDataSource without repeating a
 * message id and records the page number in CCExistPage. buildRows then makes one measured row per
 * post, reusing rows already measured at the same width, and rowHeight adds up a row's stored
 * block heights.
 */
#include "communication/ClassCircleFeed.h"

#include "core/JsonValue.h"
#include "core/Reply.h"

#include <QHash>
#include <QSet>
#include <algorithm>

const QList<QPair<QString, QString>> &ClassCircleFeed::types()
{
    // Built once on first use; the order here is the order typeLabels gives the chooser.
    static const QList<QPair<QString, QString>> list{
        {QStringLiteral("全部"), QStringLiteral("-1")},
        {QStringLiteral("照片"), QStringLiteral("0")},
        {QStringLiteral("课程"), QStringLiteral("1")},
        {QStringLiteral("食谱"), QStringLiteral("2")},
    };
    return list;
}

QStringList ClassCircleFeed::typeLabels()
{
    QStringList labels;
    for (const auto &type : types())
        labels.append(type.first);
    return labels;
}

void ClassCircleFeed::chooseType(const QString &label)
{
    // classify takes the label even when no type matches it, while mType keeps its old value.
    classify = label;
    for (const auto &type : types())
        if (type.first == label)
            mType = type.second;
}

ClassCircleFeed::Request ClassCircleFeed::pullDown()
{
    // Raising the generation first makes every answer to an earlier request count as stale in
    // apply and failed.
    ++m_generation;
    m_loading = true;
    CCExistPage.clear();
    contentDataSource.clear();
    return {QStringLiteral("0"), QString(), mType, m_generation};
}

std::optional<ClassCircleFeed::Request> ClassCircleFeed::pullUp()
{
    // Declining here keeps a single page in flight, so pages are applied in the order they were
    // asked for.
    if (m_loading)
        return std::nullopt;
    m_loading = true;
    // With CCExistPage "0,1" the last entry is "1", so page "2" is asked. Before any page has been
    // applied the split gives "", toInt gives 0 and page "1" is asked.
    const QString last = CCExistPage.split(QLatin1Char(',')).constLast();
    return Request{QString::number(last.toInt() + 1), CCExistPage, mType, m_generation};
}

void ClassCircleFeed::failed(const Request &request)
{
    // A failure from an older generation leaves m_loading alone, because the flag now belongs to
    // the newer request.
    if (request.generation == m_generation)
        m_loading = false;
}

ClassCircleFeed::Page ClassCircleFeed::read(const std::optional<QJsonValue> &answer, const QString &userName)
{
    Page page;
    page.signedInElsewhere = answer && Reply::errorCode(*answer).text == QLatin1String("10005");
    page.posts = CCMessageMode::listFromAnswer(Reply::object(answer));
    page.bodies.reserve(page.posts.size());
    for (const CCMessageMode &post : std::as_const(page.posts))
        page.bodies.append(WFMessageBody::fromMessage(post, userName));
    return page;
}

ClassCircleFeed::Result ClassCircleFeed::apply(const Request &request, const std::optional<QJsonValue> &answer,
                                               const QString &userName)
{
    // A stale answer is applied as an empty Page, so the caller still gets firstPage and stale
    // without the JSON being parsed.
    if (request.generation != m_generation) // stale: not worth reading
        return apply(request, Page());
    return apply(request, read(answer, userName));
}

ClassCircleFeed::Result ClassCircleFeed::apply(const Request &request, const Page &page)
{
    Result result;
    // Set before the stale check, so the caller can end the matching refresh indicator even for a
    // dropped answer.
    result.firstPage = request.page == QLatin1String("0");
    if (request.generation != m_generation) {
        result.stale = true;
        return result;
    }
    m_loading = false;
    result.signedInElsewhere = page.signedInElsewhere;
    if (!page.posts.isEmpty()) {
        CCMessageArr = page.posts;
        // Ids already shown, plus those of this page as they are added, so a repeat within one
        // page is skipped too. A post with an empty id is never skipped.
        QSet<QString> loaded;
        loaded.reserve(contentDataSource.size() + page.bodies.size());
        for (const auto &body : std::as_const(contentDataSource))
            loaded.insert(body->messageId);
        for (const QSharedPointer<WFMessageBody> &body : page.bodies) {
            // A post the server sends again (the list moved between two
            // pages) stays where it was first shown.
            if (!body->messageId.isEmpty() && loaded.contains(body->messageId))
                continue;
            loaded.insert(body->messageId);
            contentDataSource.append(body);
        }
        // Page 0 resets the list to "0". A later page is appended, so "0" becomes "0,1" after page
        // 1.
        if (result.firstPage)
            CCExistPage = QStringLiteral("0");
        else
            CCExistPage += QLatin1Char(',') + request.page;
        result.rowsChanged = true;
    } else if (result.firstPage) {
        CCMessageArr.clear();
        contentDataSource.clear();
        result.rowsChanged = true;
    }
    return result;
}

bool ClassCircleFeed::holdsPost(const QJsonValue &answer, const QString &userName, const QString &content)
{
    const QList<CCMessageMode> posts = CCMessageMode::listFromAnswer(Reply::object(answer));
    return std::any_of(posts.cbegin(), posts.cend(), [&](const CCMessageMode &post) {
        return jsonText(post.CCcreatorName) == userName && jsonText(post.CCcontent) == content;
    });
}

YMTextDataList ClassCircleFeed::buildRows(const WFMessageBodyList &posts, float width)
{
    return buildRows(posts, width, {}, QDeadlineTimer(QDeadlineTimer::Forever));
}

YMTextDataList ClassCircleFeed::buildRows(const WFMessageBodyList &posts, float width, const YMTextDataList &previous,
                                          const QDeadlineTimer &deadline, int atLeast)
{
    QHash<const WFMessageBody *, QSharedPointer<YMTextData>> built;
    built.reserve(previous.size());
    // Rows are keyed by their body's address. A row measured at another width is left out, so it
    // gets measured again.
    for (const QSharedPointer<YMTextData> &row : previous)
        if (row->messageBody() && row->measuredWidth == width)
            built.insert(row->messageBody().get(), row);
    YMTextDataList rows;
    rows.reserve(posts.size());
    int measured = 0;
    for (const QSharedPointer<WFMessageBody> &post : posts) {
        if (const QSharedPointer<YMTextData> row = built.value(post.get())) {
            rows.append(row);
            continue;
        }
        // Reused rows cost nothing and are always taken. New rows stop once atLeast have been
        // measured and the deadline has passed. Breaking here keeps the result a prefix of posts:
        // with 120 new posts, atLeast 50 and an expired deadline, 50 rows come back.
        if (measured >= atLeast && deadline.hasExpired())
            break;
        auto row = QSharedPointer<YMTextData>::create();
        row->setMessageBody(post);
        row->measureForWidth(width);
        rows.append(row);
        ++measured;
    }
    return rows;
}

void ClassCircleFeed::foldAll(const YMTextDataList &rows)
{
    for (const QSharedPointer<YMTextData> &row : rows)
        row->foldOrNot = true;
}

float ClassCircleFeed::rowHeight(const YMTextData &row, bool pad)
{
    const float base = pad ? 100.0f : 60.0f;
    // Phone, with no replies, images or favours, islessLimit true, folded, and shuoshuoHeight 40:
    // 60 + 0 + 0 + 5 + 0 + 40 + 30 + 0 + 0 = 135.
    return base + row.replyHeight + row.showImageHeight + 5.0f + (row.islessLimit ? 0.0f : 30.0f) +
           (row.foldOrNot ? row.shuoshuoHeight : row.unFoldShuoHeight) + 30.0f + row.favourHeight +
           (row.favourHeight != 0 ? 8.0f : 0.0f);
}
