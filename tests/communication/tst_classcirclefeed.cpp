// Paging of the class-circle feed: which page each pull asks for, what an
// answer does to the loaded posts, late answers, and the row heights.
#include "communication/ClassCircleFeed.h"
#include "platform/AppSettings.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// An answer with posts of the given ids.
QJsonValue page(const QStringList &ids, const QString &errorCode = u"0"_s)
{
    QJsonArray posts;
    for (const QString &id : ids)
        posts.append(QJsonObject{{u"messageId"_s, id}, {u"content"_s, u"post "_s + id}, {u"messageType"_s, 0}});
    return QJsonObject{{u"errorCode"_s, errorCode}, {u"clsMsgInfoList"_s, posts}};
}

QStringList ids(const ClassCircleFeed &feed)
{
    QStringList out;
    for (const auto &post : feed.contentDataSource)
        out << post->messageId;
    return out;
}

} // namespace

class TestClassCircleFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
        AppSettings::instance().size = QSize(320, 568);
    }

    void pagesThroughTheFeed()
    {
        ClassCircleFeed feed;
        const auto first = feed.pullDown();
        QCOMPARE(first.page, u"0"_s);
        QCOMPARE(first.existPage, QString());
        QCOMPARE(first.messageType, u"-1"_s);
        auto r = feed.apply(first, page({u"1"_s, u"2"_s}), {});
        QVERIFY(r.rowsChanged && r.firstPage && !r.stale);
        QCOMPARE(feed.CCExistPage, u"0"_s);

        const auto second = *feed.pullUp();
        QCOMPARE(second.page, u"1"_s);
        QCOMPARE(second.existPage, u"0"_s);
        feed.apply(second, page({u"3"_s}), {});
        QCOMPARE(feed.CCExistPage, u"0,1"_s);
        QCOMPARE(ids(feed), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(feed.CCMessageArr.size(), 1); // the latest non-empty page

        // An empty later page changes nothing; the next pull-up asks again.
        const auto third = *feed.pullUp();
        QCOMPARE(third.page, u"2"_s);
        QCOMPARE(third.existPage, u"0,1"_s);
        r = feed.apply(third, page({}), {});
        QVERIFY(!r.rowsChanged && !r.firstPage);
        QCOMPARE(feed.CCExistPage, u"0,1"_s);
        QCOMPARE(ids(feed).size(), 3);
        QCOMPARE(feed.CCMessageArr.size(), 1);
        QCOMPARE(feed.pullUp()->page, u"2"_s);

        // A pull-down starts over; an empty page 0 empties the feed.
        const auto again = feed.pullDown();
        QVERIFY(feed.contentDataSource.isEmpty());
        r = feed.apply(again, page({}), {});
        QVERIFY(r.rowsChanged && r.firstPage);
        QVERIFY(feed.CCMessageArr.isEmpty());
        QCOMPARE(feed.CCExistPage, QString());

        // After an empty page 0 the list starts with a comma.
        const auto after = *feed.pullUp();
        QCOMPARE(after.page, u"1"_s);
        QCOMPARE(after.existPage, QString());
        feed.apply(after, page({u"9"_s}), {});
        QCOMPARE(feed.CCExistPage, u",1"_s);
        QCOMPARE(feed.pullUp()->page, u"2"_s);
    }

    // A page asked for before a later pull-down or type change is dropped.
    void dropsLateAnswers()
    {
        ClassCircleFeed feed;
        feed.apply(feed.pullDown(), page({u"1"_s}), {});
        const auto pullUp = *feed.pullUp();
        const auto oldFirst = feed.pullDown();
        feed.chooseType(u"食谱"_s);
        const auto menus = feed.pullDown();
        QCOMPARE(menus.messageType, u"2"_s);
        QCOMPARE(feed.classify, u"食谱"_s);

        QVERIFY(feed.apply(oldFirst, page({u"1"_s}), {}).stale);
        const auto late = feed.apply(pullUp, page({u"2"_s}), {});
        QVERIFY(late.stale && !late.firstPage && !late.rowsChanged);
        QVERIFY(feed.contentDataSource.isEmpty());
        QCOMPARE(feed.CCExistPage, QString());

        feed.apply(menus, page({u"7"_s}), {});
        QCOMPARE(ids(feed), QStringList{u"7"_s});
    }

    // One page at a time: no pull-up while page 0 of a reload (or an earlier
    // pull-up) is on its way; a failed page frees the way; a post the server
    // sends again is kept where it stood first.
    void asksOnePageAtATime()
    {
        ClassCircleFeed feed;
        feed.apply(feed.pullDown(), page({u"1"_s, u"2"_s}), {});
        const auto reload = feed.pullDown();
        QVERIFY(!feed.pullUp());
        feed.apply(reload, page({u"0"_s, u"1"_s}), {});
        const auto next = feed.pullUp();
        QVERIFY(next);
        QVERIFY(!feed.pullUp());
        feed.failed(*next);
        const auto retry = feed.pullUp();
        QVERIFY(retry);
        QCOMPARE(retry->page, u"1"_s);
        QVERIFY(feed.apply(*retry, page({u"1"_s, u"2"_s, u"3"_s}), {}).rowsChanged);
        QCOMPARE(ids(feed), (QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(feed.CCExistPage, u"0,1"_s);
    }

    void choosesTypes_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("mType");
        QTest::newRow("all") << u"全部"_s << u"-1"_s;
        QTest::newRow("photos") << u"照片"_s << u"0"_s;
        QTest::newRow("timetable") << u"课程"_s << u"1"_s;
        QTest::newRow("menus") << u"食谱"_s << u"2"_s;
        QTest::newRow("unknown keeps the value") << u"作业"_s << u"1"_s;
    }
    void choosesTypes()
    {
        QFETCH(QString, label);
        QFETCH(QString, mType);
        ClassCircleFeed feed;
        feed.chooseType(u"课程"_s);
        feed.chooseType(label);
        QCOMPARE(feed.classify, label);
        QCOMPARE(feed.mType, mType);
    }

    // "10005" is reported and the rest of the answer read as usual; an
    // answer that is no JSON counts as an empty page.
    void readsOddAnswers()
    {
        ClassCircleFeed feed;
        feed.apply(feed.pullDown(), page({u"1"_s}), {});
        const auto r = feed.apply(feed.pullDown(), QJsonObject{{u"errorCode"_s, 10005}}, {});
        QVERIFY(r.signedInElsewhere && r.rowsChanged);
        QVERIFY(feed.contentDataSource.isEmpty());

        feed.apply(feed.pullDown(), page({u"1"_s}), {});
        QVERIFY(!feed.apply(*feed.pullUp(), std::nullopt, {}).rowsChanged);
        QCOMPARE(ids(feed), QStringList{u"1"_s});
        QVERIFY(feed.apply(feed.pullDown(), std::nullopt, {}).rowsChanged);
        QVERIFY(feed.contentDataSource.isEmpty());
    }

    // Rows are built anew for every page, folded again, while the changes
    // made to the posts stay.
    void rebuildsRowsFolded()
    {
        ClassCircleFeed feed;
        feed.apply(feed.pullDown(), page({u"1"_s}), u"李晓梅"_s);
        YMTextDataList rows = ClassCircleFeed::buildRows(feed.contentDataSource, 320);
        rows.first()->foldOrNot = false;
        feed.contentDataSource.first()->addFavour(u"李晓梅"_s);
        rows = ClassCircleFeed::buildRows(feed.contentDataSource, 320);
        QVERIFY(rows.first()->foldOrNot);
        QCOMPARE(rows.first()->showFavour, u"李晓梅"_s);
        QCOMPARE(rows.first()->favourHeight, 25.0f);
        QCOMPARE(rows.first()->shuoshuoHeight, 25.0f);
        QVERIFY(rows.first()->messageBody() == feed.contentDataSource.first());
    }

    // A page appended lays out only its own posts; a long answer is laid out
    // a slice at a time, the rows built so far first, and each post's text
    // once: the folded height comes from the same lines as the whole one.
    void laysOutOnlyWhatIsNew()
    {
        ClassCircleFeed feed;
        QStringList first;
        for (int i = 0; i < ClassCircleFeed::kRowsPerSlice + 10; ++i)
            first << QString::number(i);
        feed.apply(feed.pullDown(), page(first), {});
        const QString longText = QString(u'长').repeated(200);
        feed.contentDataSource[1]->posterContent = longText;

        // The deadline has passed: one slice of rows, then the rest.
        YMTextDataList rows = ClassCircleFeed::buildRows(feed.contentDataSource, 320, {}, QDeadlineTimer(0));
        QCOMPARE(rows.size(), ClassCircleFeed::kRowsPerSlice);
        const YMTextDataList slice = rows;
        rows = ClassCircleFeed::buildRows(feed.contentDataSource, 320, rows, QDeadlineTimer(0));
        QCOMPARE(rows.size(), first.size());
        for (int i = 0; i < slice.size(); ++i)
            QVERIFY(rows.at(i) == slice.at(i));
        YMTextData whole;
        whole.setMessageBody(feed.contentDataSource[1]);
        QCOMPARE(rows.at(1)->shuoshuoHeight, whole.calculateShuoshuoHeightWithWidth(320, false));
        QCOMPARE(rows.at(1)->unFoldShuoHeight, whole.calculateShuoshuoHeightWithWidth(320, true));
        QVERIFY(rows.at(1)->unFoldShuoHeight > rows.at(1)->shuoshuoHeight);
        QVERIFY(!rows.at(1)->islessLimit);

        // The next page: the rows built stay, folded again; the new post is laid out.
        rows.at(1)->foldOrNot = false;
        const std::optional<ClassCircleFeed::Request> up = feed.pullUp();
        QVERIFY(up);
        feed.apply(*up, page({u"new"_s}), {});
        ClassCircleFeed::foldAll(rows);
        const YMTextDataList more =
            ClassCircleFeed::buildRows(feed.contentDataSource, 320, rows, QDeadlineTimer(QDeadlineTimer::Forever));
        QCOMPARE(more.size(), first.size() + 1);
        QVERIFY(more.at(1) == rows.at(1));
        QVERIFY(more.at(1)->foldOrNot);
        QVERIFY(more.last()->messageBody() == feed.contentDataSource.last());
        QCOMPARE(more.last()->shuoshuoHeight, 25.0f);

        // Another width measures every row again.
        const YMTextDataList wider =
            ClassCircleFeed::buildRows(feed.contentDataSource, 480, more, QDeadlineTimer(QDeadlineTimer::Forever));
        QVERIFY(wider.first() != more.first());
        QCOMPARE(wider.first()->measuredWidth, 480.0f);
    }

    void addsRowHeights_data()
    {
        QTest::addColumn<bool>("pad");
        QTest::addColumn<bool>("lessLimit");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<float>("favour");
        QTest::addColumn<float>("height");
        // Text heights: 100 folded, 150 whole.
        QTest::newRow("phone, short") << false << true << true << 0.0f << 95.0f + 100;
        QTest::newRow("pad, short") << true << true << true << 0.0f << 135.0f + 100;
        QTest::newRow("phone, long, folded") << false << false << true << 0.0f << 125.0f + 100;
        QTest::newRow("phone, long, unfolded") << false << false << false << 0.0f << 125.0f + 150;
        QTest::newRow("phone, favours") << false << true << true << 25.0f << 95.0f + 100 + 25 + 8;
    }
    void addsRowHeights()
    {
        QFETCH(bool, pad);
        QFETCH(bool, lessLimit);
        QFETCH(bool, folded);
        QFETCH(float, favour);
        QFETCH(float, height);
        YMTextData row;
        row.shuoshuoHeight = 100;
        row.unFoldShuoHeight = 150;
        row.islessLimit = lessLimit;
        row.foldOrNot = folded;
        row.favourHeight = favour;
        QCOMPARE(ClassCircleFeed::rowHeight(row, pad), height);
        row.replyHeight = 60;
        row.showImageHeight = 93;
        QCOMPARE(ClassCircleFeed::rowHeight(row, pad), height + 153);
    }
};

QTEST_MAIN(TestClassCircleFeed)
#include "tst_classcirclefeed.moc"
