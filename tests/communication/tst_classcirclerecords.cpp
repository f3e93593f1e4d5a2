// Class-circle posts as the server sends them, and the records the feed
// shows and changes.
#include "communication/CCMessageMode.h"
#include "communication/WFMessageBody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// (Addresses in the JSON below are written "http:\/\/": the same text, and
// no "//" for the meta-object compiler to take for a comment.)
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The default user name equals the creator's name and one favour name in the fixtures, so the
// isFavour checks below compare favour entries against this name.
QSharedPointer<WFMessageBody> body(const char *json, const QString &userName = u"李晓梅"_s)
{
    // Two steps: the JSON becomes a raw CCMessageMode record, then that record and the user name
    // become the display body; readsThePageOfAnAnswer tests the raw step on its own.
    return WFMessageBody::fromMessage(CCMessageMode::fromJson(parse(json)), userName);
}

} // namespace

class TestClassCircleRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A whole post, with numbers where texts are expected.
    void convertsAPost()
    {
        // The id and the first comment id are JSON numbers, "hasBeenFavoured" is "0" although the
        // user is in the favour list, and the second comment has no "targetUserId".
        const auto post = body(R"({
            "messageId": 812, "content": "今天[em:3:]做手工", "createTime": "2015-04-01 10:20",
            "creatorName": "李晓梅", "creatorPortraitUrl": "http:\/\/h/p.png", "creatorId": "100001",
            "hasBeenFavoured": "0", "messageType": "0",
            "imageList": [{"thumbImagePath": "http:\/\/h/t1.png", "imagePath": "http:\/\/h/1.png"},
                          {"thumbImagePath": "http:\/\/h/t2.png", "imagePath": "http:\/\/h/2.png"}],
            "favourList": [{"favourUserName": "王妈妈"}, {"favourUserName": "李晓梅"}],
            "commentList": [{"messageCommentId": 9, "commentUserName": "王妈妈", "targetUserName": "",
                             "targetUserId": "", "comment": "真棒"},
                            {"messageCommentId": "10", "commentUserName": "李晓梅",
                             "targetUserName": "王妈妈", "comment": "谢谢"}]})");
        // The numeric 812 arrives as the text "812", as the numeric comment id 9 becomes "9"
        // below.
        QCOMPARE(post->messageId, u"812"_s);
        QCOMPARE(post->posterContent, u"今天[em:3:]做手工"_s);
        QCOMPARE(post->posterTime, u"2015-04-01 10:20"_s);
        QCOMPARE(post->posterName, u"李晓梅"_s);
        QCOMPARE(post->posterImgstr, u"http://h/p.png"_s);
        QCOMPARE(post->posterIntro, u"照片"_s);
        // The full-size pictures, never the thumbnails.
        QCOMPARE(post->posterPostImage, (QStringList{u"http://h/1.png"_s, u"http://h/2.png"_s}));
        QCOMPARE(post->posterFavour, (QStringList{u"王妈妈"_s, u"李晓梅"_s}));
        // True despite "hasBeenFavoured": "0", because the user name appears in favourList.
        QVERIFY(post->isFavour);
        QCOMPARE(post->posterReplies.size(), 2);
        // An empty targetUserName becomes a null QString, and a missing targetUserId does not
        // affect the reply.
        QCOMPARE(post->posterReplies.at(0), (WFReplyBody{u"王妈妈"_s, u"9"_s, QString(), u"真棒"_s}));
        QCOMPARE(post->posterReplies.at(1), (WFReplyBody{u"李晓梅"_s, u"10"_s, u"王妈妈"_s, u"谢谢"_s}));
        // Each reply line is two spaces, the commenter, then 回复 and the target only when there is
        // one, a colon and the text.
        QCOMPARE(post->posterReplies.at(0).line(), u"  王妈妈:真棒"_s);
        QCOMPARE(post->posterReplies.at(1).line(), u"  李晓梅回复王妈妈:谢谢"_s);
    }

    // The type is read from text or number alike; 0, a missing field and a non-number all give 照片,
    // while 3 and -1 give no label.
    void labelsTheType_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::newRow("0 as text") << u"{\"messageType\": \"0\"}"_s << u"照片"_s;
        QTest::newRow("1 as text") << u"{\"messageType\": \"1\"}"_s << u"课程"_s;
        QTest::newRow("1 as number") << u"{\"messageType\": 1}"_s << u"课程"_s;
        QTest::newRow("2") << u"{\"messageType\": 2}"_s << u"食谱"_s;
        QTest::newRow("3") << u"{\"messageType\": 3}"_s << QString();
        QTest::newRow("-1") << u"{\"messageType\": \"-1\"}"_s << QString();
        QTest::newRow("missing") << u"{}"_s << u"照片"_s;
        QTest::newRow("not a number") << u"{\"messageType\": \"abc\"}"_s << u"照片"_s;
    }
    void labelsTheType()
    {
        QFETCH(QString, json);
        QFETCH(QString, label);
        // body() takes raw bytes, so the row's QString is encoded to UTF-8; the temporary
        // QByteArray lives to the end of the full expression, long enough for the parse.
        QCOMPARE(body(json.toUtf8().constData())->posterIntro, label);
    }

    // Missing lists are empty; a favour or picture entry without its name or
    // path is left out and the rest of the post stays.
    void toleratesMissingAndBrokenEntries()
    {
        const auto bare = body(R"({"messageId": "1"})");
        QVERIFY(bare->posterPostImage.isEmpty());
        QVERIFY(bare->posterFavour.isEmpty());
        QVERIFY(bare->posterReplies.isEmpty());
        QVERIFY(!bare->isFavour);

        // Favour entries without a name or with a null name are dropped, as is an image entry that
        // is not an object or has only a thumbnail.
        const auto broken = body(R"({"favourList": [{"other": "x"}, {"favourUserName": null}, {"favourUserName": "张"}],
                                     "imageList": [{"thumbImagePath": "http:\/\/h/t.png"}, 5, {"imagePath": "http:\/\/h/a.png"}],
                                     "commentList": [{"commentUserName": "王", "comment": "好"}]})");
        QCOMPARE(broken->posterFavour, QStringList{u"张"_s});
        QCOMPARE(broken->posterPostImage, QStringList{u"http://h/a.png"_s});
        // A comment without a target is a comment on the post.
        QCOMPARE(broken->posterReplies.at(0).repliedUser, QString());
        // A comment with no messageCommentId gets an empty optional rather than an id such as "0".
        QCOMPARE(broken->posterReplies.at(0).messageCommentId, std::nullopt);
    }

    // Whether the teacher favoured the post comes from the favour list alone.
    void recognisesTheTeachersFavourByName()
    {
        // "hasBeenFavoured": "1" is ignored, and the name must match exactly: a trailing space
        // does not count.
        QVERIFY(!body(R"({"hasBeenFavoured": "1", "favourList": [{"favourUserName": "王妈妈"}]})")->isFavour);
        QVERIFY(!body(R"({"favourList": [{"favourUserName": "李晓梅 "}]})")->isFavour);

        const auto twice = body(R"({"favourList": [{"favourUserName": "李晓梅"}, {"favourUserName": "王妈妈"},
                                                   {"favourUserName": "李晓梅"}]})");
        QVERIFY(twice->isFavour);
        // Both copies of the name go, so isFavour turns false; addFavour then appends the name at
        // the end.
        twice->removeFavour(u"李晓梅"_s);
        QCOMPARE(twice->posterFavour, QStringList{u"王妈妈"_s});
        QVERIFY(!twice->isFavour);
        twice->addFavour(u"李晓梅"_s);
        QCOMPARE(twice->posterFavour, (QStringList{u"王妈妈"_s, u"李晓梅"_s}));
        QVERIFY(twice->isFavour);
    }

    void changesCommentsOnTheDevice()
    {
        const auto post = body(R"({"commentList": [{"messageCommentId": "5", "commentUserName": "王",
                                                    "targetUserName": "", "comment": "a"}]})");
        // The added reply has no server id and no target, and its text is stored unchanged ("b&c"
        // is not escaped).
        post->addComment(u"李晓梅"_s, u"b&c"_s);
        QCOMPARE(post->posterReplies.at(1), (WFReplyBody{u"李晓梅"_s, std::nullopt, QString(), u"b&c"_s}));
        // removeComment takes a position in posterReplies: 5 lies past the two entries and -1
        // before them, so neither removes anything.
        post->removeComment(5);
        post->removeComment(-1);
        QCOMPARE(post->posterReplies.size(), 2);
        // Removing position 0 drops the server's comment, which moves the added one to the front.
        post->removeComment(0);
        QCOMPARE(post->posterReplies.at(0).replyInfo, u"b&c"_s);
    }

    // The raw posts keep what arrived, and entries that are no posts are skipped.
    void readsThePageOfAnAnswer()
    {
        // The non-object "x" is skipped, and the kept records hold the raw JSON values: type 2
        // stays a number, and an absent field is undefined.
        const QList<CCMessageMode> posts = CCMessageMode::listFromAnswer(
            parse(R"({"errorCode": "0", "clsMsgInfoList": [{"messageId": "1", "messageType": 2}, "x",
                                                            {"messageId": "2"}]})"));
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.at(0).CCmessageType, QJsonValue(2));
        QCOMPARE(posts.at(1).CCmessageId, QJsonValue(u"2"_s));
        QVERIFY(posts.at(1).CCmessageType.isUndefined());
        QVERIFY(CCMessageMode::listFromAnswer(parse(R"({"errorCode": "0"})")).isEmpty());
        // A missing "clsMsgInfoList" and one that is an object rather than an array both give no
        // posts.
        QVERIFY(CCMessageMode::listFromAnswer(parse(R"({"clsMsgInfoList": {}})")).isEmpty());
    }
};

// A QCoreApplication suffices, since the records need no GUI.
QTEST_GUILESS_MAIN(TestClassCircleRecords)
#include "tst_classcirclerecords.moc"
