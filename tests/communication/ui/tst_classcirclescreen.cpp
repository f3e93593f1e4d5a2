// The class-circle screen as the teacher uses it: opening, paging, the type
// filter, the rows, late answers and failures.
#include "ClassCircleFixture.h"

#include "communication/ui/WFTextView.h"

using namespace circle_test;
using namespace Qt::StringLiterals;

class TestClassCircleScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheFirstPageOfAllTypes()
    {
        Fixture f;
        f.server.route(kFeed, f.page({{u"1"_s, u"第一条"_s}, {u"2"_s, u"第二条"_s}}));
        f.open(2);
        const auto request = f.feedRequests().first();
        QCOMPARE(request.queryValue(u"tokenId"_s), u"tok-7f3a"_s);
        QCOMPARE(request.queryValue(u"classId"_s), u"201"_s);
        QCOMPARE(request.queryValue(u"messageType"_s), u"-1"_s);
        QCOMPARE(request.queryValue(u"pageIndex"_s), u"0"_s);
        QVERIFY(request.rawQuery.contains(u"&existMessageIdList="_s));
        QCOMPARE(request.queryValue(u"existMessageIdList"_s), QString());
        QCOMPARE(f.screen->navigationItem()->title(), u"班级圈"_s);
        f.window->grab().save(u"/tmp/circle.png"_s);
    }
};

QTEST_MAIN(TestClassCircleScreen)
#include "tst_classcirclescreen.moc"
