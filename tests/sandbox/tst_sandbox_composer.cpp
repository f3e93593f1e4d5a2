// The sandbox's side of the two composers: a post's package appears first in
// its class's feed, a notice reaches the notice page with its read counts,
// and packages that break the rules are refused with "10002".
#include "SandboxProcess.h"
#include "support/Fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Fixtures::ZipEntry;
using sandbox_test::Sandbox;

namespace {

// Encodes a 12x8 picture of one colour as PNG in memory; the colour lets a test tell which picture
// the sandbox serves back.
QByteArray png(const QColor &color)
{
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Writes the entries to a zip in a temporary folder and returns its bytes, or an empty array when
// writing fails; the folder is removed when the function returns, after the file has been read.
QByteArray zip(const QList<ZipEntry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.zip"_s);
    if (!Fixtures::writeZip(path, entries))
        return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The package's msg.json with every value as a string, imageSize included; the refused packages
// below each change one thing of this shape.
QJsonObject post(const QString &classId, const QString &content, int pictures)
{
    return {{u"classId"_s, classId},
            {u"type"_s, u"0"_s},
            {u"content"_s, content},
            {u"imageSize"_s, QString::number(pictures)}};
}

} // namespace

// Lets QList<ZipEntry> be a column of QTest data rows.
Q_DECLARE_METATYPE(QList<ZipEntry>)

class SandboxComposerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
    std::string m_token;

    // Posts the body as one multipart file named "/0.zip" under the given field, with the token
    // and "useUploadFile=1" appended to the action's query; returns the reply as JSON, or an empty
    // object when there is no reply, whose errorCode then reads as an empty string.
    QJsonObject upload(const std::string &action, const QByteArray &body, const std::string &part = "uploadFile")
    {
        httplib::MultipartFormDataItems items{{part, body.toStdString(), "/0.zip", "application/zip"}};
        const auto res = m_sandbox->client().Post(
            ("/velmora/mobile/" + action + "&tokenId=" + m_token + "&useUploadFile=1").c_str(), items);
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
    }
    // Fetches the notice page with the query appended; an empty string when there is no reply.
    QString page(const std::string &query)
    {
        const auto res =
            m_sandbox->client().Get(("/velmora/vlteachernotification?teachernotification" + query).c_str());
        return res ? QString::fromStdString(res->body) : QString();
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
        QVERIFY(m_sandbox->isUp());
        m_token = m_sandbox->token();
        QVERIFY(!m_token.empty());
    }
    void cleanup()
    {
        m_sandbox.reset();
        m_dir.reset();
    }

    // A post with two pictures is the first of its class's feed, with
    // pictures the sandbox serves under its own names.
    void postAppearsFirstInTheFeed()
    {
        // Two pictures named 0.png (red) and 1.png (blue), matching imageSize "2"; the content
        // carries "<b>", which must come back as typed.
        const QJsonObject answer =
            upload("Common.action?sendClassSnsMessage",
                   zip({ZipEntry::file(u"msg.json"_s, json(post(u"201"_s, u"今天的照片 <b>"_s, 2))),
                        ZipEntry::file(u"0.png"_s, png(Qt::red)), ZipEntry::file(u"1.png"_s, png(Qt::blue))}));
        QCOMPARE(answer.value(u"errorCode"_s).toString(), u"0"_s);

        // The first page of class 201, all types; the new post must be its first entry.
        const QJsonObject feed = m_sandbox->get("Common.action?refreshClassSnsMessage&tokenId=" + m_token +
                                                "&classId=201&messageType=-1&pageIndex=0&existMessageIdList=");
        const QJsonObject first = feed.value(u"clsMsgInfoList"_s).toArray().first().toObject();
        QCOMPARE(first.value(u"content"_s).toString(), u"今天的照片 <b>"_s);
        const QJsonArray images = first.value(u"imageList"_s).toArray();
        QCOMPARE(images.size(), 2);
        // Picture index 1 is the blue one, and only the URL's path is used to fetch it from the
        // sandbox.
        const QString picture = QUrl(images.at(1).toObject().value(u"imagePath"_s).toString()).path();
        QVERIFY(!picture.endsWith(u"/1.png"_s)); // stored under the sandbox's own name
        const auto res = m_sandbox->client().Get(picture.toStdString().c_str());
        QVERIFY(res && res->status == 200);
        QImage image;
        QVERIFY(image.loadFromData(QByteArray::fromStdString(res->body)));
        // A blue pixel shows that index 1 of the list holds the file sent as 1.png.
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::blue));
    }

    // Each row is a package that breaks one rule and must be refused.
    void refusesBrokenPackages_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        const auto msg = [](const QJsonObject &o) { return ZipEntry::file(u"msg.json"_s, json(o)); };
        // The teacher has no class "999".
        QTest::newRow("another class") << QList<ZipEntry>{msg(post(u"999"_s, u"x"_s, 0))};
        // imageSize says 2, but the package holds one picture.
        QTest::newRow("imageSize off") << QList<ZipEntry>{msg(post(u"201"_s, u"x"_s, 2)),
                                                          ZipEntry::file(u"0.png"_s, png(Qt::red))};
        // The picture's bytes are not PNG.
        QTest::newRow("not a PNG") << QList<ZipEntry>{msg(post(u"201"_s, u"x"_s, 1)),
                                                      ZipEntry::file(u"0.png"_s, "GIF89a")};
        // With imageSize "1" the picture must be 0.png, so a lone 1.png leaves a gap.
        QTest::newRow("gap") << QList<ZipEntry>{msg(post(u"201"_s, u"x"_s, 1)),
                                                ZipEntry::file(u"1.png"_s, png(Qt::red))};
        // An entry name with a path part.
        QTest::newRow("path in name") << QList<ZipEntry>{msg(post(u"201"_s, u"x"_s, 1)),
                                                         ZipEntry::file(u"../0.png"_s, png(Qt::red))};
        // A symbolic link in place of a picture.
        QTest::newRow("link") << QList<ZipEntry>{msg(post(u"201"_s, u"x"_s, 1)),
                                                 ZipEntry::symlink(u"0.png"_s, u"/etc/passwd"_s)};
        QJsonObject number = post(u"201"_s, u"x"_s, 0);
        // The same keys, but type as a JSON number in place of a string.
        number.insert(u"type"_s, 0);
        QTest::newRow("number value") << QList<ZipEntry>{msg(number)};
        QJsonObject extra = post(u"201"_s, u"x"_s, 0);
        extra.insert(u"more"_s, u"1"_s);
        QTest::newRow("extra key") << QList<ZipEntry>{msg(extra)};
        QTest::newRow("no JSON") << QList<ZipEntry>{ZipEntry::file(u"0.png"_s, png(Qt::red))};
        // Nine pictures plus msg.json plus one more file make the eleven entries of the row's
        // name.
        QList<ZipEntry> many{msg(post(u"201"_s, u"x"_s, 9))};
        for (int i = 0; i < 9; ++i)
            many << ZipEntry::file(u"%1.png"_s.arg(i), png(Qt::red));
        many << ZipEntry::file(u"extra.txt"_s, "x");
        QTest::newRow("11 entries") << many;
    }
    void refusesBrokenPackages()
    {
        QFETCH(QList<ZipEntry>, entries);
        const QJsonObject answer = upload("Common.action?sendClassSnsMessage", zip(entries));
        QCOMPARE(answer.value(u"errorCode"_s).toString(), u"10002"_s);
        // Bytes that are no zip at all are refused too; this runs once for every row.
        QCOMPARE(upload("Common.action?sendClassSnsMessage", "not a zip").value(u"errorCode"_s).toString(), u"10002"_s);
    }

    // The unread count is the teacher's stored notices she has not opened:
    // the two demo notices at first; the list page reads none, a notice's
    // own page reads it (once), a notice she sends counts as read, and a
    // deleted unread notice no longer counts.
    void unreadNoticesFollowWhatSheReads()
    {
        // The unread count, or -1 when the field is missing, or -2 when the request itself failed,
        // so a failure never reads as a count.
        const auto unread = [this] {
            const QJsonObject reply = m_sandbox->get("Common.action?getInitAllMessageCount&tokenId=" + m_token);
            return reply.value(u"errorCode"_s).toString() == u"0"_s ? reply.value(u"notificationCount"_s).toInt(-1)
                                                                    : -2;
        };
        // Collects every id that follows "noticeId=" up to the next quote, in page order; 9 is the
        // length of "noticeId=". For example "noticeId=42\"" gives "42".
        const auto ids = [this] {
            const QString list = page("&tokenId=" + m_token);
            QStringList out;
            for (qsizetype at = list.indexOf(u"noticeId="_s); at >= 0; at = list.indexOf(u"noticeId="_s, at + 1))
                out << list.mid(at + 9, list.indexOf(u'"', at) - at - 9);
            return out;
        };
        // True when the detail page came back, shown by its "deleteNotification" function.
        const auto open = [this](const QString &id) {
            return page("&tokenId=" + m_token + "&noticeId=" + id.toStdString()).contains(u"deleteNotification"_s);
        };
        QCOMPARE(unread(), 2);
        const QStringList demo = ids(); // newest first
        QCOMPARE(demo.size(), 2);
        // Listing the notices marks none read.
        QCOMPARE(unread(), 2);
        QVERIFY(open(demo.at(0)));
        QCOMPARE(unread(), 1);
        // Opening the same notice again lowers the count no further.
        QVERIFY(open(demo.at(0)));
        QCOMPARE(unread(), 1);
        // A page asked for with a bad token shows the signed-out text and marks nothing read, so
        // the count stays at 1.
        QVERIFY(page("&tokenId=nobody&noticeId=" + demo.at(1).toStdString()).contains(u"登录已失效"_s));
        QCOMPARE(unread(), 1);

        const QJsonObject notice{{u"classIdList"_s, u"201"_s},
                                 {u"title"_s, u"午睡通知"_s},
                                 {u"content"_s, u"请带小被子"_s},
                                 {u"imageSize"_s, u"0"_s}};
        // One class and no picture, so imageSize is "0" and the package holds noti.json alone.
        QCOMPARE(upload("TeacherCommon.action?sendNotification", zip({ZipEntry::file(u"noti.json"_s, json(notice))}))
                     .value(u"errorCode"_s)
                     .toString(),
                 u"0"_s);
        QCOMPARE(ids().size(), 3);
        // The list grows to three while the unread count stays at 1, because her own notice counts
        // as read.
        QCOMPARE(unread(), 1);

        // Deleting the second demo notice, which is still unread, takes the count from 1 to 0.
        const auto res =
            m_sandbox->client().Post(("/velmora/vlteachernotification?teachernotification&tokenId=" + m_token +
                                      "&deleteId=" + demo.at(1).toStdString())
                                         .c_str());
        QVERIFY(res && res->status == 200);
        QCOMPARE(ids().size(), 2);
        QCOMPARE(unread(), 0);
    }

    // A notice to two classes: first on the list with "已读 0/N" for each;
    // its page shows the escaped title and body with its line breaks, and
    // deleteNotification() takes it away. A wrong token is signed out.
    void noticeReachesThePage()
    {
        // Two classes in one comma-separated string.
        const QJsonObject notice{{u"classIdList"_s, u"202,201"_s},
                                 {u"title"_s, u"<i>春游</i>"_s},
                                 {u"content"_s, u"带水 &amp; 毛巾<br>穿运动鞋&lt;b&gt;<img src=x>"_s},
                                 {u"imageSize"_s, u"1"_s}};
        const QJsonObject answer =
            upload("TeacherCommon.action?sendNotification",
                   zip({ZipEntry::file(u"noti.json"_s, json(notice)), ZipEntry::file(u"0.png"_s, png(Qt::green))}));
        QCOMPARE(answer.value(u"errorCode"_s).toString(), u"0"_s);

        const QString list = page("&tokenId=" + m_token);
        // The list page calls this script function with (1, 0, 0) and the detail page, further
        // down, with (0, 0, 1).
        QVERIFY(list.contains(u"jsFunctionIsShowADDFabuDel(1, 0, 0)"_s));
        // The title is shown escaped once and never as markup.
        const qsizetype first = list.indexOf(u"&lt;i&gt;春游&lt;/i&gt;"_s);
        QVERIFY(first > 0);
        QVERIFY(!list.contains(u"<i>春游"_s));
        // An older demo notice's text appears after the new title, as the list is newest first.
        QVERIFY(first < list.indexOf(u"本周五开放日"_s)); // newest first
        // The new notice's entry runs from its title to the next closing link tag.
        const QString entry = list.mid(first, list.indexOf(u"</a>"_s, first) - first);
        QVERIFY(entry.contains(u"已读 0/"_s));
        // One read counter for each of the two classes.
        QCOMPARE(entry.count(u"已读 0/"_s), 2);

        // The last noticeId before the title belongs to this entry's link.
        const qsizetype at = list.lastIndexOf(u"noticeId="_s, first);
        const QString noticeId = list.mid(at + 9, list.indexOf(u'"', at) - at - 9);
        const QString detail = page("&tokenId=" + m_token + "&noticeId=" + noticeId.toStdString());
        QVERIFY(detail.contains(u"jsFunctionIsShowADDFabuDel(0, 0, 1)"_s));
        // The body as typed, escaped once: "&" and the typed "<b>" read as
        // text, the line break stays, and markup the app never sends is text.
        QVERIFY(detail.contains(u"带水 &amp; 毛巾<br>穿运动鞋&lt;b&gt;&lt;img src=x&gt;"_s));
        // Nothing was escaped twice.
        QVERIFY(!detail.contains(u"&amp;amp;"_s) && !detail.contains(u"&amp;lt;"_s));
        QVERIFY(detail.contains(u"/velmora/notice/"_s));
        QVERIFY(detail.contains(u"function deleteNotification"_s));

        const auto res =
            m_sandbox->client().Post(("/velmora/vlteachernotification?teachernotification&tokenId=" + m_token +
                                      "&deleteId=" + noticeId.toStdString())
                                         .c_str());
        QVERIFY(res && res->status == 200);
        // After deletion the title is gone from the list.
        QVERIFY(!page("&tokenId=" + m_token).contains(u"春游"_s));

        QVERIFY(page("&tokenId=nobody").contains(u"登录已失效"_s));
        // A class list holding one class that is not hers is refused as a whole.
        QCOMPARE(upload("TeacherCommon.action?sendNotification",
                        zip({ZipEntry::file(u"noti.json"_s, json(QJsonObject{{u"classIdList"_s, u"201,999"_s},
                                                                             {u"title"_s, u"x"_s},
                                                                             {u"content"_s, u"y"_s},
                                                                             {u"imageSize"_s, u"0"_s}}))}))
                     .value(u"errorCode"_s)
                     .toString(),
                 u"10002"_s);
    }
};

QTEST_GUILESS_MAIN(SandboxComposerTest)
#include "tst_sandbox_composer.moc"
