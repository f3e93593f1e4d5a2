// The sandbox's class circle as the app meets it: its pages and filters, and
// its changes: favour and cancel, comment, delete a comment, delete a post;
// what the teacher may not change answers "10002" and stays; the feed shows
// what was kept.
#include "SandboxProcess.h"

#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using sandbox_test::Sandbox;

namespace {

const QString kTeacher = u"李晓梅"_s;

// Percent-encodes the UTF-8 text of a value so that "&", "=", "#", "+", "%", spaces and Chinese
// characters stay inside one query parameter; for example "a&b" becomes "a%26b" and "%20" becomes
// "%2520".
std::string esc(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

} // namespace

// Each test runs on a new sandbox over a new temporary data folder, made in init() and dropped in
// cleanup(), so favours, comments and deletions made by one test never reach the next.
class SandboxClassCircleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The folder comes first because the sandbox is started on a path inside it.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
        QVERIFY(m_sandbox->isUp());
        // Every request below carries this token, and an empty one means the demo sign-in did not
        // succeed.
        m_token = m_sandbox->token();
        QVERIFY(!m_token.empty());
    }
    void cleanup()
    {
        // The sandbox is dropped before the folder it works in is removed.
        m_sandbox.reset();
        m_dir.reset();
    }

    // A second favour by the same teacher answers "0" but adds nothing, so her favour is counted
    // once; unfavouring removes it, and unknown or non-numeric ids are refused.
    void favoursOncePerPost()
    {
        // The first post she has not favoured yet, so her count starts at 0 and any second entry
        // would show as 2.
        const QJsonObject post = find([](const QJsonObject &p) { return favourCount(p, kTeacher) == 0; });
        const QString id = post.value(u"messageId"_s).toString();
        QCOMPARE(code("favourMessage&messageId=" + esc(id)), u"0"_s);
        // The repeat still answers "0"; the check of the count below is what shows that it added
        // no second entry.
        QCOMPARE(code("favourMessage&messageId=" + esc(id)), u"0"_s);
        const QJsonObject after = byId(id);
        QCOMPARE(favourCount(after, kTeacher), 1);
        // Her favour is appended, so it is the last entry of the list.
        QCOMPARE(after.value(u"favourList"_s).toArray().last().toObject().value(u"favourUserName"_s).toString(),
                 kTeacher);
        QCOMPARE(after.value(u"hasBeenFavoured"_s).toString(), u"1"_s);

        QCOMPARE(code("unFavourMessage&messageId=" + esc(id)), u"0"_s);
        QCOMPARE(favourCount(byId(id), kTeacher), 0);
        // A numeric id with no post behind it and a non-numeric id both answer "10002".
        QCOMPARE(code("favourMessage&messageId=99999"), u"10002"_s);
        QCOMPARE(code("favourMessage&messageId=x"), u"10002"_s);
    }

    void commentsAndDeletesComments()
    {
        // The post must be by someone else and carry at least one comment not by her, so the loop
        // further down always finds a comment of another parent to try to delete.
        const QJsonObject other = find([](const QJsonObject &p) {
            return p.value(u"creatorName"_s).toString() != kTeacher && hasCommentBy(p, false);
        });
        const QString id = other.value(u"messageId"_s).toString();
        // The text mixes characters that matter in a query, Chinese text and a literal "%20";
        // reading it back unchanged shows it was encoded once by esc() and decoded once by the
        // sandbox.
        const QString text = u"a&b=c #1+2 谢谢 %20"_s;
        QCOMPARE(code("commentMessage&messageId=" + esc(id) + "&targetUserId=0&comment=" + esc(text)), u"0"_s);
        // An empty comment is refused.
        QCOMPARE(code("commentMessage&messageId=" + esc(id) + "&targetUserId=0&comment="), u"10002"_s);
        // This snapshot is read after her comment was added, so its size counts hers, and after
        // deleting it the list must be one shorter than the snapshot.
        const QJsonArray comments = byId(id).value(u"commentList"_s).toArray();
        const QJsonObject mine = comments.last().toObject();
        QCOMPARE(mine.value(u"comment"_s).toString(), text);
        QCOMPARE(mine.value(u"commentUserName"_s).toString(), kTeacher);
        // Target user "0" stands for a comment to no one in particular, whose target name comes
        // back as an empty string.
        QCOMPARE(mine.value(u"targetUserId"_s).toString(), u"0"_s);
        QCOMPARE(mine.value(u"targetUserName"_s).toString(), QString());
        const QString newId = mine.value(u"messageCommentId"_s).toString();
        QVERIFY(!newId.isEmpty());

        // Another parent's comment under another parent's post stays.
        QString theirs;
        // Keeps the last comment not by her; the post was chosen so that at least one exists and
        // the id is not empty.
        for (const QJsonValue &c : comments)
            if (c.toObject().value(u"commentUserName"_s).toString() != kTeacher)
                theirs = c.toObject().value(u"messageCommentId"_s).toString();
        // Neither the comment nor the post is hers, so the deletion is refused.
        QCOMPARE(code("deleteClsMsgComment&messageCommentId=" + esc(theirs)), u"10002"_s);
        QCOMPARE(code("deleteClsMsgComment&messageCommentId=" + esc(newId)), u"0"_s);
        QCOMPARE(byId(id).value(u"commentList"_s).toArray().size(), comments.size() - 1);
        // An id that is not a plain number, here with spaces and "=", is refused.
        QCOMPARE(code("deleteClsMsgComment&messageCommentId=1%20OR%201=1"), u"10002"_s);

        // Under her own post any comment may go.
        const QJsonObject own = find([](const QJsonObject &p) {
            // Her own post, with at least one comment by someone else, so the loop below finds a
            // comment that is not hers.
            return p.value(u"creatorName"_s).toString() == kTeacher && hasCommentBy(p, false);
        });
        // Read from the post as found before any deletion, so its size is the count to compare
        // against afterwards.
        const QJsonArray ownComments = own.value(u"commentList"_s).toArray();
        QString parent;
        for (const QJsonValue &c : ownComments)
            if (c.toObject().value(u"commentUserName"_s).toString() != kTeacher)
                parent = c.toObject().value(u"messageCommentId"_s).toString();
        // The comment is someone else's, but the post is hers, so the deletion succeeds.
        QCOMPARE(code("deleteClsMsgComment&messageCommentId=" + esc(parent)), u"0"_s);
        QCOMPARE(byId(own.value(u"messageId"_s).toString()).value(u"commentList"_s).toArray().size(),
                 ownComments.size() - 1);
    }

    void deletesOnlyHerPosts()
    {
        // The first post in feed order by someone else, and the first by her; find() fails the
        // test when either is missing.
        const QString theirs =
            find([](const QJsonObject &p) { return p.value(u"creatorName"_s).toString() != kTeacher; })
                .value(u"messageId"_s)
                .toString();
        const QString hers = find([](const QJsonObject &p) { return p.value(u"creatorName"_s).toString() == kTeacher; })
                                 .value(u"messageId"_s)
                                 .toString();
        QCOMPARE(code("deleteClsMsg&messageId=" + esc(theirs)), u"10002"_s);
        // A refused deletion leaves the post in the feed.
        QVERIFY(!byId(theirs).isEmpty());
        QCOMPARE(code("deleteClsMsg&messageId=" + esc(hers)), u"0"_s);
        // byId() returns an empty object when no page of the feed holds the id, which here shows
        // the post is gone.
        QVERIFY(byId(hers).isEmpty());
        // The same id a second time is refused, as it no longer names a post.
        QCOMPARE(code("deleteClsMsg&messageId=" + esc(hers)), u"10002"_s);
    }

    // The class circle: pages of ten, newest first, filtered by type, of the
    // teacher's own classes only; the full pictures and thumbnails are served.
    void pagesAndFilters()
    {
        // Builds one feed request from raw class, type and page values; the values are put in as
        // they are, without esc().
        const auto page = [&](const char *classId, const char *type, int index) {
            return m_sandbox->get("Common.action?refreshClassSnsMessage&tokenId=" + m_token + "&classId=" + classId +
                                  "&messageType=" + type + "&pageIndex=" + std::to_string(index) +
                                  "&existMessageIdList=");
        };
        QStringList ids;
        QSet<QString> types;
        bool teachers = false, pictures = false, favours = false, comments = false;
        // Reads pages until the first empty one, checking each post on the way and noting which
        // kinds of post appeared.
        for (int index = 0;; ++index) {
            const QJsonObject reply = page("201", "-1", index);
            QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
            const QJsonArray posts = reply.value(u"clsMsgInfoList"_s).toArray();
            // A page holds at most ten posts.
            QVERIFY(posts.size() <= 10);
            if (posts.isEmpty())
                break;
            for (const QJsonValue &value : posts) {
                const QJsonObject post = value.toObject();
                ids << post.value(u"messageId"_s).toString();
                types << post.value(u"messageType"_s).toString();
                teachers |= post.value(u"creatorName"_s).toString() == u"李晓梅"_s;
                favours |= !post.value(u"favourList"_s).toArray().isEmpty();
                comments |= !post.value(u"commentList"_s).toArray().isEmpty();
                const QJsonArray images = post.value(u"imageList"_s).toArray();
                QVERIFY(images.size() <= 9);
                // Only the first post with pictures has its files fetched.
                if (!images.isEmpty() && !pictures) {
                    pictures = true;
                    const QJsonObject image = images.first().toObject();
                    for (const QString &key : {u"imagePath"_s, u"thumbImagePath"_s}) {
                        const QUrl url(image.value(key).toString());
                        // Removing the path leaves scheme, host and port, which must be the
                        // sandbox's own base URL.
                        QCOMPARE(url.adjusted(QUrl::RemovePath).toString(), m_sandbox->baseUrl());
                        // The client already points at the sandbox, so only the path is requested.
                        const auto file = m_sandbox->client().Get(url.path().toStdString().c_str());
                        QVERIFY(file && file->status == 200);
                        // A PNG file starts with the byte 0x89 followed by "PNG".
                        QVERIFY(QByteArray::fromStdString(file->body).startsWith("\x89PNG"));
                    }
                    QVERIFY(image.value(u"imagePath"_s) != image.value(u"thumbImagePath"_s));
                }
            }
        }
        // At least 25 posts, so the feed runs over at least three pages of ten.
        QVERIFY(ids.size() >= 25);
        // Set size equal to list size means no post turned up on two pages.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
        // Type "-1" brings all types, and exactly types "0", "1" and "2" appear.
        QCOMPARE(types, (QSet<QString>{u"0"_s, u"1"_s, u"2"_s}));
        QVERIFY(teachers && pictures && favours && comments);

        // With type "2" every post returned is of type "2".
        const QJsonArray menus = page("201", "2", 0).value(u"clsMsgInfoList"_s).toArray();
        QVERIFY(!menus.isEmpty());
        for (const QJsonValue &value : menus)
            QCOMPARE(value.toObject().value(u"messageType"_s).toString(), u"2"_s);
        QVERIFY(!page("202", "-1", 0).value(u"clsMsgInfoList"_s).toArray().isEmpty());
        // Class "999" and a non-numeric type are both refused as a whole with "10002".
        QCOMPARE(page("999", "-1", 0).value(u"errorCode"_s).toString(), u"10002"_s);
        QCOMPARE(page("201", "x", 0).value(u"errorCode"_s).toString(), u"10002"_s);
    }

private:
    // Puts the token right after the verb; "favourMessage&messageId=7" becomes
    // "Common.action?favourMessage&tokenId=T&messageId=7". With no "&", find() returns npos, the
    // first part is the whole string and the second part starts at size() and is empty. Returns
    // the reply's errorCode, or an empty string when it has none.
    QString code(const std::string &verbAndQuery)
    {
        return m_sandbox
            ->get("Common.action?" + verbAndQuery.substr(0, verbAndQuery.find('&')) + "&tokenId=" + m_token +
                  verbAndQuery.substr(std::min(verbAndQuery.size(), verbAndQuery.find('&'))))
            .value(u"errorCode"_s)
            .toString();
    }

    // Reads class 201's feed of all types a page at a time, at most 20 pages, stopping at the
    // first empty one.
    QList<QJsonObject> allPosts()
    {
        QList<QJsonObject> posts;
        for (int index = 0; index < 20; ++index) {
            const QJsonArray page =
                m_sandbox
                    ->get("Common.action?refreshClassSnsMessage&tokenId=" + m_token +
                          "&classId=201&messageType=-1&pageIndex=" + std::to_string(index) + "&existMessageIdList=")
                    .value(u"clsMsgInfoList"_s)
                    .toArray();
            if (page.isEmpty())
                break;
            for (const QJsonValue &v : page)
                posts << v.toObject();
        }
        return posts;
    }

    // The first post in feed order that the predicate accepts; when none does, it records a
    // failure and returns an empty object.
    QJsonObject find(const std::function<bool(const QJsonObject &)> &wanted)
    {
        for (const QJsonObject &p : allPosts())
            if (wanted(p))
                return p;
        QTest::qFail("no such demo post", __FILE__, __LINE__);
        return {};
    }

    QJsonObject byId(const QString &id)
    {
        for (const QJsonObject &p : allPosts())
            if (p.value(u"messageId"_s).toString() == id)
                return p;
        return {};
    }

    // Each entry with the name adds 1, because the bool comparison converts to 0 or 1.
    static int favourCount(const QJsonObject &post, const QString &name)
    {
        int n = 0;
        for (const QJsonValue &f : post.value(u"favourList"_s).toArray())
            n += f.toObject().value(u"favourUserName"_s).toString() == name;
        return n;
    }

    // A comment by someone other than the teacher (or by her).
    static bool hasCommentBy(const QJsonObject &post, bool teacher)
    {
        // True for the first comment whose "written by the teacher" test matches the flag; with
        // false, any comment by someone else.
        for (const QJsonValue &c : post.value(u"commentList"_s).toArray())
            if ((c.toObject().value(u"commentUserName"_s).toString() == kTeacher) == teacher)
                return true;
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
    // Set by init() and used in every request of the test.
    std::string m_token;
};

QTEST_GUILESS_MAIN(SandboxClassCircleTest)
#include "tst_sandbox_classcircle.moc"
