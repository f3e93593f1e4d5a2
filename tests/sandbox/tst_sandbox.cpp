// The sandbox server as the app meets it: a real tc-sandbox process on a free
// loopback port with its state in a temporary folder.
#include "SandboxProcess.h"
#include "support/Fixtures.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

// The sandbox packs its replies with a gzip header (not zlib).
QByteArray gunzip(const QByteArray &packed)
{
    return Fixtures::inflate(packed, 15 + 16);
}

std::string esc(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

} // namespace

using sandbox_test::Sandbox;

class SandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void teacherInfoIsPackedWithTheClasses();
    void badTokenAnswers10005_data();
    void badTokenAnswers10005();
    void portraitIsServedBack();
    void phoneRebinding();
    void passwordChangeSurvivesRestart();
    void libraryCatalogueAndFiles();
    void libraryFavouritesAndDownloads();
    void classCirclePagesAndFilters();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
};

void SandboxTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
    QVERIFY(m_sandbox->isUp());
}

void SandboxTest::cleanup()
{
    m_sandbox.reset();
    m_dir.reset();
}

void SandboxTest::signIn_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("inQuery");
    QTest::addColumn<bool>("accepted");

    // "@" stands for the demo account or password that the sandbox prints.
    QTest::newRow("demo teacher") << u"@"_s << u"@"_s << false << true;
    QTest::newRow("wrong password") << u"@"_s << u"@7"_s << false << false;
    QTest::newRow("unknown account") << u"@x"_s << u"@"_s << false << false;
    QTest::newRow("empty password") << u"@"_s << QString() << false << false;
    QTest::newRow("fields in the query, not the form") << u"@"_s << u"@"_s << true << false;
}

void SandboxTest::signIn()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, inQuery);
    QFETCH(bool, accepted);
    account.replace(u"@"_s, m_sandbox->account());
    password.replace(u"@"_s, m_sandbox->password());

    QJsonObject reply;
    if (inQuery) {
        const auto res = m_sandbox->client().Post(
            ("/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId=&account=" + esc(account) + "&pwd=" + esc(password))
                .c_str(),
            std::string(), "application/x-www-form-urlencoded");
        QVERIFY(res);
        reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    } else {
        reply = m_sandbox->signIn(account, password);
    }

    QVERIFY(!reply.contains(u"errorCode"_s));
    if (accepted) {
        QCOMPARE(reply.value(u"resultCode"_s).toInt(), 1);
        QCOMPARE(reply.value(u"tokenId"_s).toString().size(), 64);
        QCOMPARE(reply.value(u"userId"_s).toString(), u"100001"_s);
        QCOMPARE(reply.value(u"userName"_s).toString(), u"李晓梅"_s);
        QVERIFY(reply.contains(u"portraitUrl"_s));
        QVERIFY(reply.contains(u"thumbPortraitUrl"_s));
    } else {
        QCOMPARE(reply.value(u"resultCode"_s).toInt(-1), 0);
        QCOMPARE(reply.value(u"msg"_s).toString(), u"账号或密码错误"_s);
        QVERIFY(!reply.contains(u"tokenId"_s));
    }
}

void SandboxTest::teacherInfoIsPackedWithTheClasses()
{
    const std::string token = m_sandbox->token();
    const auto res =
        m_sandbox->client().Get(("/velmora/mobile/TeacherInfo.action?getTeacherInfoV2&tokenId=" + token).c_str());
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    QVERIFY(!res->has_header("Content-Encoding")); // packed in the body itself
    const QJsonObject info = QJsonDocument::fromJson(gunzip(QByteArray::fromStdString(res->body))).object();

    QCOMPARE(info.value(u"errorCode"_s).toString(), u"0"_s);
    QVERIFY(!info.value(u"schoolId"_s).toString().isEmpty());
    QVERIFY(!info.value(u"schoolName"_s).toString().isEmpty());
    const QJsonArray classes = info.value(u"classList"_s).toArray();
    QCOMPARE(classes.size(), 2);
    for (const auto &value : classes) {
        const QJsonObject cls = value.toObject();
        const QJsonArray children = cls.value(u"studentList"_s).toArray();
        QVERIFY2(children.size() >= 5 && children.size() <= 6, qPrintable(cls.value(u"className"_s).toString()));
        for (const auto &child : children) {
            const QJsonObject c = child.toObject();
            QVERIFY(!c.value(u"studentId"_s).toString().isEmpty());
            QVERIFY(!c.value(u"studentName"_s).toString().isEmpty());
            QCOMPARE(c.value(u"classId"_s), cls.value(u"classId"_s));
            QCOMPARE(c.value(u"className"_s), cls.value(u"className"_s));
        }
    }
    // The chat partner list of a class matches its children.
    const QString classId = classes.at(1).toObject().value(u"classId"_s).toString();
    const QJsonObject partners =
        m_sandbox->get("TeacherInfo.action?getUsersStudentList&tokenId=" + token + "&classId=" + esc(classId));
    QCOMPARE(partners.value(u"errorCode"_s).toString(), u"0"_s);
    QCOMPARE(partners.value(u"studentList"_s), classes.at(1).toObject().value(u"studentList"_s));
}

void SandboxTest::badTokenAnswers10005_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("packed");
    QTest::newRow("teacher info") << u"TeacherInfo.action?getTeacherInfoV2"_s << true;
    QTest::newRow("phone") << u"TeacherInfo.action?getCellPhone"_s << false;
    QTest::newRow("cameras") << u"Common.action?getCameraList"_s << false;
    QTest::newRow("password") << u"Common.action?changePwd"_s << false;
}

void SandboxTest::badTokenAnswers10005()
{
    QFETCH(QString, action);
    QFETCH(bool, packed);

    const std::string first = m_sandbox->token();
    const std::string second = m_sandbox->token(); // signing in again ends the first session
    QVERIFY(first != second);
    for (const std::string &token : {std::string("made-up"), std::string(), first}) {
        const auto res =
            m_sandbox->client().Get(("/velmora/mobile/" + action.toStdString() + "&tokenId=" + token).c_str());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const QByteArray body = QByteArray::fromStdString(res->body);
        const QJsonObject reply = QJsonDocument::fromJson(packed ? gunzip(body) : body).object();
        QCOMPARE(reply, QJsonObject({{u"errorCode"_s, u"10005"_s}}));
    }
    const QJsonObject phone = m_sandbox->get("TeacherInfo.action?getCellPhone&tokenId=" + second);
    QCOMPARE(phone.value(u"errorCode"_s).toString(), u"0"_s);
}

void SandboxTest::portraitIsServedBack()
{
    const std::string token = m_sandbox->token();
    const std::string path = "/velmora/mobile/Common.action?submitPortraitFile&tokenId=" + token + "&useUploadFile=1";
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

    const auto refused = m_sandbox->client().Post(
        path.c_str(), httplib::MultipartFormDataItems{{"uploadFile", "<html>", "img.jpg", "image/jpeg"}});
    QVERIFY(refused);
    QCOMPARE(
        QJsonDocument::fromJson(QByteArray::fromStdString(refused->body)).object().value(u"errorCode"_s).toString(),
        u"10002"_s);

    const auto res = m_sandbox->client().Post(
        path.c_str(), httplib::MultipartFormDataItems{{"uploadFile", png, "img.jpg", "image/jpeg"}});
    QVERIFY(res);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
    for (const QString &key : {u"portraitUrl"_s, u"thumbPortraitUrl"_s}) {
        const QUrl url(reply.value(key).toString());
        QCOMPARE(url.adjusted(QUrl::RemovePath).toString(), m_sandbox->baseUrl());
        const auto picture = m_sandbox->client().Get(url.path().toStdString().c_str());
        QVERIFY(picture);
        QCOMPARE(picture->status, 200);
        QCOMPARE(picture->body, png);
        QCOMPARE(picture->get_header_value("Content-Type"), std::string("image/png"));
    }
    // The next sign-in hands out the new portrait; nothing outside the portraits is served.
    QCOMPARE(m_sandbox->signIn(m_sandbox->account(), m_sandbox->password()).value(u"portraitUrl"_s),
             reply.value(u"portraitUrl"_s));
    const auto outside = m_sandbox->client().Get("/velmora/portrait/..%2Fsandbox.db");
    QVERIFY(outside);
    QCOMPARE(outside->status, 404);
}

void SandboxTest::phoneRebinding()
{
    const std::string token = m_sandbox->token();
    auto call = [&](const char *verb, const std::string &params) {
        return m_sandbox->get("Common.action?"s + verb + "&tokenId=" + token + params).value(u"errorCode"_s).toString();
    };
    const QString old =
        m_sandbox->get("TeacherInfo.action?getCellPhone&tokenId=" + token).value(u"cellPhone"_s).toString();
    QCOMPARE(old, u"13800138000"_s);

    QCOMPARE(call("sendUnbindCellPhoneCheckCode", "&phone=13900000000"), u"10002"_s); // not the bound number
    QCOMPARE(call("sendUnbindCellPhoneCheckCode", "&phone=" + esc(old)), u"0"_s);
    const QString unbindCode = m_sandbox->waitForLine(u"check code for 13800138000: "_s);
    QCOMPARE(unbindCode.size(), 4);
    const QString wrong = unbindCode == u"0000"_s ? u"0001"_s : u"0000"_s;
    QCOMPARE(call("checkUnbindCellPhoneCheckCode", "&phone=" + esc(old) + "&checkCode=" + esc(wrong)), u"10002"_s);
    QCOMPARE(call("checkUnbindCellPhoneCheckCode", "&phone=" + esc(old) + "&checkCode=" + esc(unbindCode)), u"0"_s);

    QCOMPARE(call("sendBindCellPhoneCheckCode", "&phone=" + esc(old)), u"10009"_s);
    QCOMPARE(call("sendBindCellPhoneCheckCode", "&phone=12912345678"), u"10002"_s);
    QCOMPARE(call("sendBindCellPhoneCheckCode", "&phone=15912345678"), u"0"_s);
    const QString bindCode = m_sandbox->waitForLine(u"check code for 15912345678: "_s);
    QCOMPARE(call("bindCellPhoneCheckCode", "&phone=15912345678&checkCode=" + esc(bindCode)), u"0"_s);
    QCOMPARE(call("bindCellPhoneCheckCode", "&phone=15912345678&checkCode=" + esc(bindCode)), u"10009"_s);

    const QJsonObject now = m_sandbox->get("TeacherInfo.action?getCellPhone&tokenId=" + token);
    QCOMPARE(now.value(u"cellPhone"_s).toString(), u"15912345678"_s);
}

void SandboxTest::passwordChangeSurvivesRestart()
{
    const std::string token = m_sandbox->token();
    // "&", "+" and Chinese reach the server whole when escaped.
    const QString newPassword = u"a&b+c 新"_s;
    auto change = [&](const QString &oldPwd, const QString &new1, const QString &new2) {
        const QJsonObject reply = m_sandbox->get("Common.action?changePwd&tokenId=" + token + "&oldPwd=" + esc(oldPwd) +
                                                 "&newPwd1=" + esc(new1) + "&newPwd2=" + esc(new2));
        return reply.value(u"errorCode"_s).toString() == u"0"_s ? reply.value(u"changePwdResult"_s).toInt(-1) : -1;
    };
    const QString demoPassword = m_sandbox->password();
    QCOMPARE(change(demoPassword + u"x"_s, newPassword, newPassword), 1);
    QCOMPARE(change(demoPassword, newPassword, u"a&b+c"_s), 2);
    QCOMPARE(change(demoPassword, newPassword, newPassword), 0);

    m_sandbox.reset();
    m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
    QVERIFY(m_sandbox->isUp());
    QCOMPARE(m_sandbox->signIn(m_sandbox->account(), demoPassword).value(u"resultCode"_s).toInt(), 0);
    const std::string again = m_sandbox->token(m_sandbox->account(), newPassword);
    QVERIFY(!again.empty());
    // The demo data was made once only.
    const auto res =
        m_sandbox->client().Get(("/velmora/mobile/TeacherInfo.action?getTeacherInfoV2&tokenId=" + again).c_str());
    QVERIFY(res);
    const QJsonObject info = QJsonDocument::fromJson(gunzip(QByteArray::fromStdString(res->body))).object();
    QCOMPARE(info.value(u"classList"_s).toArray().size(), 2);
}

namespace {

QJsonArray libraryList(Sandbox &sandbox, const std::string &query)
{
    return sandbox.get("Common.action?" + query).value(u"libraryList"_s).toArray();
}

QStringList libNames(const QJsonArray &items)
{
    QStringList names;
    for (const QJsonValue &item : items)
        names << item[u"libName"_s].toString();
    return names;
}

} // namespace

void SandboxTest::libraryCatalogueAndFiles()
{
    const std::string token = m_sandbox->token();
    for (const char *cate1 : {"4", "5"}) {
        const QJsonArray all = libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token +
                                                           "&ageCate=5&cate1Id=" + cate1 + "&cate2Id=0&libraryType=1");
        QSet<QString> suffixes;
        int total = 0;
        for (const QJsonValue &item : all)
            suffixes.insert(item[u"fileSuffix"_s].toString());
        QCOMPARE(suffixes, (QSet<QString>{u"mp3"_s, u"mp4"_s, u"mov"_s, u"jpg"_s, u"html"_s}));
        for (const char *age : {"1", "2", "3", "4"}) {
            const QJsonArray some = libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=" + age +
                                                                "&cate1Id=" + cate1 + "&cate2Id=0&libraryType=1");
            QVERIFY2(!some.isEmpty(), age);
            total += int(some.size());
        }
        QCOMPARE(total, int(all.size()));
    }
    QVERIFY(
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=5&cate1Id=9&cate2Id=0&libraryType=1")
            .isEmpty());

    // Every file: its MD5 and size as listed, with its length; downloadable and, but for one, online.
    const QJsonArray items =
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=5&cate1Id=4&cate2Id=0&libraryType=1");
    int withoutAddress = 0;
    bool blankInAddress = false;
    for (const QJsonValue &item : items) {
        QVERIFY(item[u"libId"_s].isDouble()); // ids come as numbers
        const std::string id = QString::number(item[u"libId"_s].toInteger()).toStdString();
        const auto file = m_sandbox->client().Get(
            ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + token + "&&libId=" + id).c_str());
        QVERIFY(file && file->status == 200);
        QCOMPARE(file->get_header_value("Content-Length"), std::to_string(file->body.size()));
        const QByteArray bytes = QByteArray::fromStdString(file->body);
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                 item[u"fileMd5"_s].toString());
        const QString url = item[u"fileUrl"_s].toString();
        if (url.isEmpty()) {
            ++withoutAddress;
            continue;
        }
        blankInAddress = blankInAddress || url.contains(u"%20"_s);
        const QUrl parsed(url, QUrl::TolerantMode);
        const auto online = m_sandbox->client().Get(
            parsed.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString().c_str());
        QVERIFY(online && online->status == 200);
        QCOMPARE(QByteArray::fromStdString(online->body), bytes);
    }
    QCOMPARE(withoutAddress, 1);
    QVERIFY(blankInAddress);
    const auto bogus = m_sandbox->client().Get(
        ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + token + "&&libId=999999").c_str());
    QVERIFY(bogus && bogus->status == 404);
    QVERIFY(m_sandbox->get("Common.action?downloadLibraryFile&tokenId=bad&&libId=1001").value(u"errorCode"_s) ==
            u"10005"_s);
}

void SandboxTest::libraryFavouritesAndDownloads()
{
    const std::string token = m_sandbox->token();
    auto favourites = [&] { return libraryList(*m_sandbox, "getFavouredLibraryList&tokenId=" + token); };
    auto downloads = [&] { return libraryList(*m_sandbox, "getDownloadedLibraryList&tokenId=" + token); };
    QCOMPARE(favourites().size(), 2);
    QCOMPARE(downloads().size(), 1);
    for (const QJsonValue &item : favourites())
        QCOMPARE(item[u"isFavoured"_s].toString(), u"1"_s);

    const QJsonArray items =
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1");
    QVERIFY(!items.isEmpty());
    const QJsonObject item = items.at(0).toObject();
    const std::string id = QString::number(item[u"libId"_s].toInteger()).toStdString();
    QCOMPARE(item[u"isFavoured"_s].toString(), u"0"_s);

    QCOMPARE(m_sandbox->get("Common.action?favourLibrary&tokenId=" + token + "&libId=" + id + "&isDeleted=0")
                 .value(u"errorCode"_s),
             u"0"_s);
    QVERIFY(libNames(favourites()).contains(item[u"libName"_s].toString()));
    QCOMPARE(m_sandbox->get("Common.action?favourLibrary&tokenId=" + token + "&libId=" + id + "&isDeleted=1")
                 .value(u"errorCode"_s),
             u"0"_s);
    QCOMPARE(favourites().size(), 2);
    QCOMPARE(
        m_sandbox->get("Common.action?favourLibrary&tokenId=" + token + "&libId=x&isDeleted=0").value(u"errorCode"_s),
        u"10002"_s);

    // A fetch counts as a play and puts the item into the downloads.
    QVERIFY(m_sandbox->client().Get(
        ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + token + "&&libId=" + id).c_str()));
    QVERIFY(libNames(downloads()).contains(item[u"libName"_s].toString()));
    QCOMPARE(downloads().size(), 2);
    const QJsonArray again =
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1");
    QCOMPARE(again.at(0)[u"openTimes"_s].toInteger(), item[u"openTimes"_s].toInteger() + 1);
}

// The class circle: pages of ten, newest first, filtered by type, of the
// teacher's own classes only; the full pictures and thumbnails are served.
void SandboxTest::classCirclePagesAndFilters()
{
    const std::string token = m_sandbox->token();
    const auto page = [&](const char *classId, const char *type, int index) {
        return m_sandbox->get("Common.action?refreshClassSnsMessage&tokenId=" + token + "&classId=" + classId +
                              "&messageType=" + type + "&pageIndex=" + std::to_string(index) + "&existMessageIdList=");
    };
    QStringList ids;
    QSet<QString> types;
    bool teachers = false, pictures = false, favours = false, comments = false;
    for (int index = 0;; ++index) {
        const QJsonObject reply = page("201", "-1", index);
        QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
        const QJsonArray posts = reply.value(u"clsMsgInfoList"_s).toArray();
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
            if (!images.isEmpty() && !pictures) {
                pictures = true;
                const QJsonObject image = images.first().toObject();
                for (const QString &key : {u"imagePath"_s, u"thumbImagePath"_s}) {
                    const QUrl url(image.value(key).toString());
                    QCOMPARE(url.adjusted(QUrl::RemovePath).toString(), m_sandbox->baseUrl());
                    const auto file = m_sandbox->client().Get(url.path().toStdString().c_str());
                    QVERIFY(file && file->status == 200);
                    QVERIFY(QByteArray::fromStdString(file->body).startsWith("\x89PNG"));
                }
                QVERIFY(image.value(u"imagePath"_s) != image.value(u"thumbImagePath"_s));
            }
        }
    }
    QVERIFY(ids.size() >= 25);
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
    QCOMPARE(types, (QSet<QString>{u"0"_s, u"1"_s, u"2"_s}));
    QVERIFY(teachers && pictures && favours && comments);

    const QJsonArray menus = page("201", "2", 0).value(u"clsMsgInfoList"_s).toArray();
    QVERIFY(!menus.isEmpty());
    for (const QJsonValue &value : menus)
        QCOMPARE(value.toObject().value(u"messageType"_s).toString(), u"2"_s);
    QVERIFY(!page("202", "-1", 0).value(u"clsMsgInfoList"_s).toArray().isEmpty());
    QCOMPARE(page("999", "-1", 0).value(u"errorCode"_s).toString(), u"10002"_s);
    QCOMPARE(page("201", "x", 0).value(u"errorCode"_s).toString(), u"10002"_s);
}

QTEST_GUILESS_MAIN(SandboxTest)
#include "tst_sandbox.moc"
