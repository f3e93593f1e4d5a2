// The composers' upload packages: what the staging folder and the zip hold,
// the notice body's HTML form, and packings that must send nothing.
#include "communication/UploadPackage.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "platform/AppSettings.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QImage picture(const QColor &color, QSize size = {24, 16})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QStringList names(const QList<Fixtures::ReadEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.name;
    return out;
}

bool touch(const QString &path, const QByteArray &bytes = "old")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestUploadPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString userFolder() const { return m_home.path() + u"/Library/Caches/李晓梅"_s; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        AppSettings::instance().home = m_home.path();
        AppSettings::instance().server = u"http://127.0.0.1:9"_s;
        Helper::shareHelper().userName = u"李晓梅"_s;
        Helper::shareHelper().tokenId = u"tok+1"_s;
    }
    void cleanup() { QDir(m_home.path() + u"/Library"_s).removeRecursively(); }

    // A post of type 2 with two pictures: the staging folder CCMessage/2, the
    // JSON with string values only, the pictures as lossless PNGs, and a zip
    // of exactly "msg.json", "0.png", "1.png" as regular files. Whatever lay
    // in the folder before (a tenth picture, a stray file, a link) is gone.
    void packsAClassCirclePost()
    {
        const QString folder = userFolder() + u"/CCMessage/2"_s;
        QVERIFY(touch(folder + u"/5.png"_s));
        QVERIFY(touch(folder + u"/.DS_Store"_s));
        QVERIFY(QFile::link(u"/etc/hostname"_s, folder + u"/6.png"_s));

        const QString text = u"今天的食谱 \"甜\" \\ 汤"_s;
        const auto contents =
            UploadPackage::classCirclePost(u"201"_s, 2, text, {picture(Qt::red), picture(Qt::blue, {8, 30})});
        QCOMPARE(contents.folder, folder);
        QCOMPARE(contents.zipName, u"/2.zip"_s);
        const UploadPackage::Result result = UploadPackage::pack(contents);
        QVERIFY(result.ok);
        QCOMPARE(result.zipPath, folder + u"/2.zip"_s);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 (QStringList{u"0.png"_s, u"1.png"_s, u"2.zip"_s, u"NewMes.json"_s}));

        const auto entries = Fixtures::readZip(result.zip);
        QVERIFY(entries);
        QCOMPARE(names(*entries), (QStringList{u"msg.json"_s, u"0.png"_s, u"1.png"_s}));
        for (const auto &e : *entries)
            QCOMPARE(e.unixMode & 0170000, 0100000u); // regular files
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(entries->at(0).bytes, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(entries->at(0).bytes.contains("\n    \"")); // indented, one member per line
        QCOMPARE(json.object().toVariantMap(),
                 (QVariantMap{
                     {u"classId"_s, u"201"_s}, {u"type"_s, u"2"_s}, {u"content"_s, text}, {u"imageSize"_s, u"2"_s}}));
        QImage first, second;
        QVERIFY(first.loadFromData(entries->at(1).bytes, "PNG"));
        QVERIFY(second.loadFromData(entries->at(2).bytes, "PNG"));
        QCOMPARE(first.size(), QSize(24, 16));
        QCOMPARE(first.pixelColor(3, 3), QColor(Qt::red));
        QCOMPARE(second.size(), QSize(8, 30));
    }

    // A second packing of the same folder holds only its own files: a zip
    // left from the first is replaced, never appended to.
    void aSecondPackingHoldsOnlyItsOwnFiles()
    {
        const auto big = UploadPackage::classCirclePost(u"201"_s, 1, u"a"_s,
                                                        {picture(Qt::red), picture(Qt::green), picture(Qt::blue)});
        QVERIFY(UploadPackage::pack(big).ok);
        const auto result =
            UploadPackage::pack(UploadPackage::classCirclePost(u"201"_s, 1, u"b"_s, {picture(Qt::red)}));
        QVERIFY(result.ok);
        QCOMPARE(result.entries, (QStringList{u"msg.json"_s, u"0.png"_s}));
        QCOMPARE(names(*Fixtures::readZip(result.zip)), result.entries);
        QVERIFY(!QFile::exists(userFolder() + u"/CCMessage/1/2.png"_s));
    }

    // A notice: NotiNews/<day>, "noti.json", the part "/<day>.zip"; no
    // pictures gives "imageSize" "0" and a zip with the JSON alone.
    void packsANotice()
    {
        const QDate day(2026, 12, 14);
        const QString body = UploadPackage::noticeBody(u"x\na<b"_s);
        const auto contents = UploadPackage::notice(u"202,201"_s, u"<b>放假</b>"_s, body, {}, day);
        QCOMPARE(contents.folder, userFolder() + u"/NotiNews/20261214"_s);
        QCOMPARE(contents.zipName, u"/20261214.zip"_s);
        const auto result = UploadPackage::pack(contents);
        QVERIFY(result.ok);
        const auto entries = Fixtures::readZip(result.zip);
        QCOMPARE(names(*entries), QStringList{u"noti.json"_s});
        const QVariantMap json = QJsonDocument::fromJson(entries->at(0).bytes).object().toVariantMap();
        QCOMPARE(json, (QVariantMap{{u"classIdList"_s, u"202,201"_s},
                                    {u"title"_s, u"<b>放假</b>"_s},
                                    {u"content"_s, u"x<br>a&lt;b"_s},
                                    {u"imageSize"_s, u"0"_s}}));
        QVERIFY(QFile::exists(contents.folder + u"/NewNot.json"_s));
    }

    void noticeBody_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << u"明天放假"_s << u"明天放假"_s;
        QTest::newRow("lines") << u"a\n\nb\n"_s << u"a<br><br>b<br>"_s;
        QTest::newRow("markup") << u"<script>alert(1)</script>"_s << u"&lt;script&gt;alert(1)&lt;/script&gt;"_s;
        QTest::newRow("entity typed") << u"&lt; & <br>"_s << u"&amp;lt; &amp; &lt;br&gt;"_s;
    }
    void noticeBody()
    {
        QFETCH(QString, typed);
        QFETCH(QString, html);
        QCOMPARE(UploadPackage::noticeBody(typed), html);
    }

    // A staging folder that cannot be made or written sends nothing: the
    // packing fails at its step and yields no bytes.
    void failsWithoutAPackage()
    {
        QVERIFY(touch(userFolder() + u"/CCMessage"_s)); // a file where the folder root belongs
        const auto result = UploadPackage::pack(UploadPackage::classCirclePost(u"201"_s, 0, u"a"_s, {}));
        QVERIFY(!result.ok);
        QCOMPARE(result.failedStep, u"folder"_s);
        QVERIFY(result.zip.isEmpty());

        // A picture that cannot be encoded fails the whole packing.
        QVERIFY(QFile::remove(userFolder() + u"/CCMessage"_s));
        const auto noPicture =
            UploadPackage::pack(UploadPackage::classCirclePost(u"201"_s, 0, u"a"_s, {picture(Qt::red), QImage()}));
        QVERIFY(!noPicture.ok);
        QCOMPARE(noPicture.failedStep, u"pictures"_s);
    }

    // Only a folder inside the per-user folder is ever removed; a staging
    // folder that is a link loses the link, never what it points at.
    void removesOnlyInsideTheUserFolder()
    {
        QTemporaryDir outside;
        QVERIFY(touch(outside.filePath(u"keep.txt"_s)));
        QVERIFY(!UploadPackage::removeFolder(userFolder(), outside.path()));
        QVERIFY(!UploadPackage::removeFolder(userFolder(), userFolder() + u"/../.."_s));
        QVERIFY(!UploadPackage::removeFolder(userFolder(), userFolder()));
        QVERIFY(QFile::exists(outside.filePath(u"keep.txt"_s)));

        QVERIFY(QDir().mkpath(userFolder() + u"/CCMessage"_s));
        QVERIFY(QFile::link(outside.path(), userFolder() + u"/CCMessage/0"_s));
        const auto result = UploadPackage::pack(UploadPackage::classCirclePost(u"201"_s, 0, u"a"_s, {}));
        QVERIFY(result.ok);
        QVERIFY(QFile::exists(outside.filePath(u"keep.txt"_s)));
        QVERIFY(!QFileInfo(userFolder() + u"/CCMessage/0"_s).isSymLink());
        QVERIFY(!QFile::exists(outside.filePath(u"NewMes.json"_s)));
    }

    void uploadAddresses()
    {
        QCOMPARE(
            UploadPackage::uploadUrl(UploadPackage::Kind::ClassCirclePost).toString(),
            u"http://127.0.0.1:9/velmora/mobile/Common.action?sendClassSnsMessage&tokenId=tok+1&useUploadFile=1"_s);
        QCOMPARE(
            UploadPackage::uploadUrl(UploadPackage::Kind::Notice).toString(),
            u"http://127.0.0.1:9/velmora/mobile/TeacherCommon.action?sendNotification&tokenId=tok+1&useUploadFile=1"_s);
    }
};

QTEST_GUILESS_MAIN(TestUploadPackage)
#include "tst_uploadpackage.moc"
