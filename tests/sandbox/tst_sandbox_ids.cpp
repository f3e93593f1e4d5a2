// The ids the sandbox gives never go back: after the newest assignment,
// post, comment or notice is deleted, the next one made gets an id of its
// own, also after a restart on the same data, and also on data of a sandbox
// that kept no counter of its ids yet.
#include "SandboxProcess.h"
#include "support/Fixtures.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;
using Fixtures::ZipEntry;
using sandbox_test::Sandbox;

namespace {

// Which kind of item a Teacher makes, lists and deletes.
enum class Kind { Assignment, Post, Comment, Notice };

// A small PNG picture for the one picture each post and notice package carries.
QByteArray png()
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The zip bytes of the entries, or an empty array when writing or reading fails.
QByteArray zip(const QList<ZipEntry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.zip"_s);
    if (!Fixtures::writeZip(path, entries))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string esc(const QString &text)
{
    return QUrl::toPercentEncoding(text).toStdString();
}

// The sandbox on one data folder with its demo teacher signed in, making,
// listing and deleting items of one kind in class 201.
class Teacher
{
public:
    // The token is taken only when the sandbox came up, so isUp() false covers both failures.
    Teacher(const QString &data, Kind kind) : m_sandbox(data), m_kind(kind)
    {
        if (m_sandbox.isUp())
            m_token = m_sandbox.token();
    }

    bool isUp() const { return !m_token.empty(); }

    // The ids of the kind the sandbox holds (the comments: of the post
    // commented on).
    QSet<qint64> held()
    {
        // Ids are read back from what the sandbox lists, each converted to a 64-bit number.
        QSet<qint64> ids;
        switch (m_kind) {
        case Kind::Assignment: {
            // Asks for the assignments of class 201 from a fixed start to an hour past now, in
            // milliseconds: "000" turns the seconds into milliseconds.
            const auto res =
                m_sandbox.client().Get("/velmora/mobile/TeacherAssignment.action?iosgetTeaAsmList&tokenId=" + m_token +
                                       "&classId=201&startTime=1293811200000&endTime=" +
                                       std::to_string(QDateTime::currentSecsSinceEpoch() + 3600) + "000");
            const QJsonObject list =
                res ? QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body), 15 + 16)).object()
                    : QJsonObject();
            for (const QJsonValue &entry : list.value(u"assignList"_s).toArray())
                ids.insert(entry[u"assignmentId"_s].toString().toLongLong());
            break;
        }
        case Kind::Post:
            // Posts are read from the feed's first page only.
            for (const QJsonValue &post : feed())
                ids.insert(post[u"messageId"_s].toString().toLongLong());
            break;
        case Kind::Comment:
            for (const QJsonValue &post : feed())
                if (post[u"messageId"_s].toString() == commentedPost())
                    for (const QJsonValue &comment : post[u"commentList"_s].toArray())
                        ids.insert(comment[u"messageCommentId"_s].toString().toLongLong());
            break;
        case Kind::Notice: {
            const auto res =
                m_sandbox.client().Get("/velmora/vlteachernotification?teachernotification&tokenId=" + m_token);
            // Notice ids are taken from the links on the notice page.
            static const QRegularExpression link(u"noticeId=(\\d+)"_s);
            for (const auto &match : link.globalMatch(res ? QString::fromStdString(res->body) : QString()))
                ids.insert(match.captured(1).toLongLong());
            break;
        }
        }
        return ids;
    }

    // Makes one item as the app or the page does; its id, 0 when refused.
    qint64 make()
    {
        // The item's id is what appears in held() after the request and not before; the result is
        // 0 when none or more than one new id appears.
        const QSet<qint64> before = held();
        switch (m_kind) {
        case Kind::Assignment: {
            // The creation form's hidden inputs are copied into the fields sent back, along with
            // name, class and type.
            const auto form = m_sandbox.client().Get("/velmora/vlteacreateasmaction?tokenId=" + m_token);
            httplib::Params fields{{"name", "看一看"}, {"classId", "201"}, {"type", "5"}};
            static const QRegularExpression hidden(u"<input type=\"hidden\" name=\"(\\w+)\" value=\"([^\"]*)\">"_s);
            for (const auto &match : hidden.globalMatch(form ? QString::fromStdString(form->body) : QString()))
                fields.emplace(match.captured(1).toStdString(), match.captured(2).toStdString());
            const auto sent = m_sandbox.client().Post("/velmora/vlteacreateasmaction?createasm", fields);
            // Creation counts only when the sandbox answers with a 303 redirect.
            if (!sent || sent->status != 303)
                return 0;
            break;
        }
        case Kind::Post: {
            const QJsonObject json{
                {u"classId"_s, u"201"_s}, {u"type"_s, u"0"_s}, {u"content"_s, u"今天的画"_s}, {u"imageSize"_s, u"1"_s}};
            if (upload("Common.action?sendClassSnsMessage", u"msg.json"_s, json) != u"0"_s)
                return 0;
            break;
        }
        case Kind::Comment: {
            const QJsonObject reply = m_sandbox.get("Common.action?commentMessage&tokenId=" + m_token +
                                                    "&messageId=" + commentedPost().toStdString() +
                                                    "&targetUserId=0&comment=" + esc(u"真好"_s));
            if (reply.value(u"errorCode"_s).toString() != u"0"_s)
                return 0;
            break;
        }
        case Kind::Notice: {
            const QJsonObject json{{u"classIdList"_s, u"201"_s},
                                   {u"title"_s, u"春游"_s},
                                   {u"content"_s, u"带水"_s},
                                   {u"imageSize"_s, u"1"_s}};
            if (upload("TeacherCommon.action?sendNotification", u"noti.json"_s, json) != u"0"_s)
                return 0;
            break;
        }
        }
        const QSet<qint64> added = held() - before;
        // Set difference of the ids after and before; exactly one new id is taken as the item
        // made.
        return added.size() == 1 ? *added.begin() : 0;
    }

    // Deletes one item by id; an assignment counts as deleted when the reply's result is "ok", a
    // notice when the page answers 200 and the id is gone from the list.
    bool remove(qint64 id)
    {
        const std::string number = std::to_string(id);
        switch (m_kind) {
        case Kind::Assignment: {
            const auto res = m_sandbox.client().Post("/velmora/mobile/TeacherAssignment.action?deleteAssignment",
                                                     httplib::Params{{"tokenId", m_token}, {"asmId", number}});
            return res &&
                   QJsonDocument::fromJson(QByteArray::fromStdString(res->body))[u"result"_s].toString() == u"ok"_s;
        }
        case Kind::Post:
            return m_sandbox.get("Common.action?deleteClsMsg&tokenId=" + m_token + "&messageId=" + number)
                       .value(u"errorCode"_s)
                       .toString() == u"0"_s;
        case Kind::Comment:
            return m_sandbox.get("Common.action?deleteClsMsgComment&tokenId=" + m_token + "&messageCommentId=" + number)
                       .value(u"errorCode"_s)
                       .toString() == u"0"_s;
        case Kind::Notice: {
            const auto res = m_sandbox.client().Post(
                "/velmora/vlteachernotification?teachernotification&tokenId=" + m_token + "&deleteId=" + number);
            return res && res->status == 200 && !held().contains(id);
        }
        }
        return false;
    }

private:
    // The first page of class 201's feed, all types.
    QJsonArray feed()
    {
        return m_sandbox
            .get("Common.action?refreshClassSnsMessage&tokenId=" + m_token +
                 "&classId=201&messageType=-1&pageIndex=0&existMessageIdList=")
            .value(u"clsMsgInfoList"_s)
            .toArray();
    }

    // The comments go on the newest demo post.
    QString commentedPost()
    {
        // Looked up on the first call and kept, so every comment one Teacher makes or lists is on
        // the same post; a new Teacher looks it up again.
        if (m_commented.isEmpty())
            m_commented = feed().first()[u"messageId"_s].toString();
        return m_commented;
    }

    QString upload(const std::string &action, const QString &jsonName, const QJsonObject &json)
    {
        // The JSON plus one 0.png, matching imageSize "1".
        const QByteArray body =
            zip({ZipEntry::file(jsonName, QJsonDocument(json).toJson()), ZipEntry::file(u"0.png"_s, png())});
        httplib::MultipartFormDataItems items{{"uploadFile", body.toStdString(), "/0.zip", "application/zip"}};
        const auto res =
            m_sandbox.client().Post("/velmora/mobile/" + action + "&tokenId=" + m_token + "&useUploadFile=1", items);
        // The reply's errorCode, or an empty string when there is no reply.
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body))[u"errorCode"_s].toString()
                   : QString();
    }

    Sandbox m_sandbox;
    Kind m_kind;
    std::string m_token;
    QString m_commented;
};

// The data folder as a sandbox that counted no ids left it: its database
// without the counters.
bool dropCounters(const QString &data)
{
    // Opens the existing database read-write without creating it and drops the id counter table;
    // false when either step fails. Closing a null handle does nothing.
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open_v2(QDir(data).filePath(u"sandbox.db"_s).toUtf8().constData(), &db,
                                    SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(db, "DROP TABLE id_counter", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Joins the ids handed out so far for failure messages, for example 3, 4, 5 gives "3, 4, 5".
QString ids(const QList<qint64> &given)
{
    QStringList out;
    for (qint64 id : given)
        out << QString::number(id);
    return out.join(u", "_s);
}

} // namespace

// Lets Kind be a column of QTest data rows.
Q_DECLARE_METATYPE(Kind)

class SandboxIdsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletedNewestIdIsNotGivenAgain_data()
    {
        QTest::addColumn<Kind>("kind");
        // What a deleted item leaves in an older data folder besides the
        // counter: the assignment's package, the post's and the notice's
        // pictures; nothing of a comment.
        QTest::addColumn<bool>("leavesFiles");
        QTest::newRow("assignment") << Kind::Assignment << true;
        QTest::newRow("post") << Kind::Post << true;
        QTest::newRow("comment") << Kind::Comment << false;
        QTest::newRow("notice") << Kind::Notice << true;
    }
    // Each block opens a sandbox on the same data folder and closes it at its end, so the checks
    // cover a live sandbox, a restart and a database without counters.
    void deletedNewestIdIsNotGivenAgain()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, leavesFiles);
        QTemporaryDir dir;
        const QString data = dir.filePath(u"data"_s);
        QList<qint64> given;
        // Every id made, refused ones as 0, is recorded for the failure messages.
        const auto make = [&given](Teacher &teacher) {
            const qint64 id = teacher.make();
            given << id;
            return id;
        };
        qint64 kept = 0, newest = 0;
        {
            Teacher teacher(data, kind);
            QVERIFY(teacher.isUp());
            // The first item is kept through every stage; the second is the newest and is deleted
            // at once.
            kept = make(teacher);
            newest = make(teacher);
            QVERIFY2(kept > 0 && newest > kept, qPrintable(ids(given)));
            QVERIFY(teacher.remove(newest));
            // After the newest is deleted, the next id still goes above it.
            const qint64 next = make(teacher);
            QVERIFY2(next > newest, qPrintable(ids(given)));
            QVERIFY(teacher.remove(next));
            // From here newest is the highest id handed out so far, though its item is deleted.
            newest = next;
        }
        {
            // The same data after a restart.
            Teacher teacher(data, kind);
            QVERIFY(teacher.isUp());
            const qint64 next = make(teacher);
            QVERIFY2(next > newest, qPrintable(ids(given)));
            // The kept item survives the restart.
            QVERIFY(teacher.held().contains(kept));
            QVERIFY(teacher.remove(next));
            newest = next;
        }
        // Runs with no sandbox open on the folder, as the last Teacher went out of scope with its
        // block.
        QVERIFY(dropCounters(data));
        {
            // Data of a sandbox that counted no ids: its rows stay, and ids
            // go on above every id the data still shows.
            Teacher teacher(data, kind);
            QVERIFY(teacher.isUp());
            QVERIFY(teacher.held().contains(kept));
            const qint64 next = make(teacher);
            // Without counters, ids go above what the data still shows: for a kind that leaves
            // files the deleted newest still shows, for a comment only the kept one does. With
            // kept 1 and newest 4, a post must get more than 4, a comment more than 1.
            QVERIFY2(next > (leavesFiles ? newest : kept), qPrintable(ids(given)));
            QVERIFY(teacher.held().contains(next));
            const qint64 after = make(teacher);
            // Once this sandbox is running, each further id is above the one before.
            QVERIFY2(after > next, qPrintable(ids(given)));
        }
    }
};

QTEST_GUILESS_MAIN(SandboxIdsTest)

#include "tst_sandbox_ids.moc"
