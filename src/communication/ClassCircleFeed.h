#pragma once
#include "communication/CCMessageMode.h"
#include "communication/WFMessageBody.h"
#include "communication/YMTextData.h"

#include <QDeadlineTimer>
#include <QJsonValue>
#include <QString>
#include <optional>

// The paging state of the class-circle feed: the chosen type filter, the
// pages loaded since the last pull-down and the posts they brought.
//
// A pull-down starts again from page 0; a pull-up asks for the page after
// the last one loaded. Every pull-down starts a new generation, and an
// answer to a request of an older generation is dropped, so that a page that
// arrives after a later pull-down or type change never joins the new list.
// One page is asked for at a time: a pull-up while a page is still on its
// way is declined, so pages join in order, and a post already loaded is not
// added twice.
class ClassCircleFeed
{
public:
    // One page request.
    struct Request
    {
        QString page;        // "0" for the first page
        QString existPage;   // the pages loaded so far, joined by ","
        QString messageType; // the type filter
        quint64 generation = 0;
    };

    // What an answer did.
    struct Result
    {
        bool stale = false;             // dropped: a later pull-down came first
        bool signedInElsewhere = false; // errorCode "10005"
        bool rowsChanged = false;       // the rows must be rebuilt
        bool firstPage = false;         // answered page 0 (the header's request)
    };

    // The post types: label and `messageType` value, "全部" first.
    static const QList<QPair<QString, QString>> &types();
    static QStringList typeLabels();

    QString classify = QStringLiteral("全部"); // label of the chosen type
    QString mType = QStringLiteral("-1");      // its `messageType`
    QString CCExistPage;                       // pages loaded since the last pull-down
    QList<CCMessageMode> CCMessageArr;         // raw posts of the latest non-empty page
    WFMessageBodyList contentDataSource;       // every post loaded since the last pull-down

    // Takes a label of the chooser: it becomes `classify`, and `mType` its
    // value (an unknown label leaves `mType` as it is).
    void chooseType(const QString &label);
    // Empties the loaded pages and posts and asks for page 0.
    Request pullDown();
    // Asks for the page after the last one loaded; nothing while a page of
    // this generation is still on its way.
    std::optional<Request> pullUp();
    // The request failed in transport: it is no longer on its way.
    void failed(const Request &request);
    bool loading() const { return m_loading; }
    // An answer read into posts, ready to be applied. Reading touches
    // nothing shared, so a long answer can be read off the main thread.
    struct Page
    {
        bool signedInElsewhere = false; // errorCode "10005"
        QList<CCMessageMode> posts;     // the raw posts, in answer order
        WFMessageBodyList bodies;       // one record per post, in the same order
    };
    // Reads an answer (nullopt: no JSON); `userName` is the signed-in
    // teacher's.
    static Page read(const std::optional<QJsonValue> &answer, const QString &userName);
    // Applies the page read from the answer of `request`.
    Result apply(const Request &request, const Page &page);
    // The same from the answer itself.
    Result apply(const Request &request, const std::optional<QJsonValue> &answer, const QString &userName);
    quint64 generation() const { return m_generation; }

    // Whether a page answer holds a post by `userName` with this text (a
    // post whose sending was answered without JSON may have been stored).
    static bool holdsPost(const QJsonValue &answer, const QString &userName, const QString &content);

    // One layout model per loaded post, measured for the view's width.
    static YMTextDataList buildRows(const WFMessageBodyList &posts, float width);
    // The rows of `posts` as far as they are built by `deadline`: a row of
    // `previous` for the same post, measured for the same width, is kept as
    // it is; the others are measured, at least `atLeast` of them however
    // late it is. The rows made are the first ones of `posts`, in order.
    static constexpr int kRowsPerSlice = 50;
    static YMTextDataList buildRows(const WFMessageBodyList &posts, float width, const YMTextDataList &previous,
                                    const QDeadlineTimer &deadline, int atLeast = kRowsPerSlice);
    // Folds every row's text again (a new page keeps the rows built).
    static void foldAll(const YMTextDataList &rows);
    // A row's height from its model: 60 on a phone, 100 on a pad, plus its
    // stored block heights.
    static float rowHeight(const YMTextData &row, bool pad);

private:
    quint64 m_generation = 0;
    bool m_loading = false; // a page of this generation is on its way
};
