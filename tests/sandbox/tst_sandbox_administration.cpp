// The sandbox's class administration as the app meets it: class children,
// a child's record and password, attendance by day, the two pages and the
// camera clips.
#include "SandboxProcess.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using sandbox_test::Sandbox;

namespace {

std::string esc(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

QString today()
{
    return QDate::currentDate().toString(u"yyyyMMdd"_s);
}

} // namespace

class SandboxAdministrationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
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

    // The children of one of the teacher's classes, with portraits drawn for
    // all but the last; another class is refused.
    void classChildren()
    {
        const QJsonObject reply = common("manegeClsUsers&classId=201");
        QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
        const QJsonArray users = reply.value(u"userList"_s).toArray();
        QCOMPARE(users.size(), 6);
        QCOMPARE(users.at(0).toObject().value(u"userName"_s).toString(), u"王子涵"_s);
        QCOMPARE(users.at(5).toObject().value(u"thumbPortraitUrl"_s).toString(), QString());
        const QUrl portrait(users.at(0).toObject().value(u"thumbPortraitUrl"_s).toString());
        const auto res = m_sandbox->client().Get(portrait.path().toStdString().c_str());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(QByteArray::fromStdString(res->body).left(4), QByteArray("\x89PNG"));

        QCOMPARE(common("manegeClsUsers&classId=999").value(u"errorCode"_s).toString(), u"10002"_s);
        QCOMPARE(common("editClsUser&userId=999999").value(u"errorCode"_s).toString(), u"10002"_s);
    }

    // A save stores the keys sent, whole, and leaves the others; a cleared
    // value leaves the record without that key; a bad birthday is refused.
    void recordSave()
    {
        const QJsonObject before = common("editClsUser&userId=300101");
        QCOMPARE(before.value(u"userId"_s).toString(), u"300101"_s);
        QVERIFY(QDate::fromString(before.value(u"birthDay"_s).toString(), u"yyyy-MM-dd"_s).isValid());
        const QString mother = before.value(u"motherPhone"_s).toString();
        QVERIFY(!mother.isEmpty());

        const std::string saved =
            "saveUserInfo&userId=300101&fatherPhone=" + esc(u"+86 139&x=1#2"_s) + "&mMotherPhone=&birthDay=2020-02-29";
        QCOMPARE(common(saved).value(u"errorCode"_s).toString(), u"0"_s);
        const QJsonObject after = common("editClsUser&userId=300101");
        QCOMPARE(after.value(u"fatherPhone"_s).toString(), u"+86 139&x=1#2"_s);
        QCOMPARE(after.value(u"birthDay"_s).toString(), u"2020-02-29"_s);
        QCOMPARE(after.value(u"motherPhone"_s).toString(), mother);
        QVERIFY(!after.contains(u"mMotherPhone"_s));

        QCOMPARE(common("saveUserInfo&userId=300101&birthDay=2019-13-40").value(u"errorCode"_s).toString(), u"10002"_s);
        QCOMPARE(common("saveUserInfo&userId=300201&other=1").value(u"errorCode"_s).toString(), u"0"_s);
    }

    // A new six-digit password, printed for the developer, kept only as a digest.
    void passwordReset()
    {
        const QJsonObject reply = common("reSetPassword&userId=300102");
        QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
        const QString password = reply.value(u"newPass"_s).toString();
        QVERIFY2(QRegularExpression(u"^\\d{6}$"_s).match(password).hasMatch(), qPrintable(password));
        QCOMPARE(m_sandbox->waitForLine(u"new password for 300102: "_s), password);
        QFile db(m_dir->filePath(u"data/sandbox.db"_s));
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains(password.toLatin1()));
    }

    void attendance()
    {
        const std::string day = "&classId=201&day=" + today().toStdString();
        QJsonObject reply = common("getAttendClsRecords" + day);
        QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
        QCOMPARE(reply.value(u"sum"_s).toInt(), 6);
        QCOMPARE(reply.value(u"attendClsRecordList"_s).toArray().size(), 6);
        const int onLeave = reply.value(u"askOffCount"_s).toInt();

        QCOMPARE(common("setSingleStatus" + day + "&userId=300103&status=3").value(u"errorCode"_s).toString(), u"0"_s);
        reply = common("getAttendClsRecords" + day);
        QCOMPARE(reply.value(u"askOffCount"_s).toInt(), onLeave + 1);
        QCOMPARE(reply.value(u"attendClsRecordList"_s).toArray().at(2).toObject().value(u"status"_s).toString(),
                 u"3"_s);

        QCOMPARE(common("setBatchStatus" + day + "&userIds=300101,300102&status=1").value(u"errorCode"_s).toString(),
                 u"0"_s);
        const int attended = common("getAttendClsRecords" + day).value(u"attendedCount"_s).toInt();
        QVERIFY(attended >= 2);
        // One id outside the class: nothing changes.
        QCOMPARE(common("setBatchStatus" + day + "&userIds=300104,300201&status=1").value(u"errorCode"_s).toString(),
                 u"1"_s);
        QCOMPARE(common("getAttendClsRecords" + day).value(u"attendedCount"_s).toInt(), attended);

        // Two school weeks of demo attendance lie behind today.
        int marked = 0;
        for (int back = 1; back <= 14; ++back) {
            const QString past = QDate::currentDate().addDays(-back).toString(u"yyyyMMdd"_s);
            marked +=
                common("getAttendClsRecords&classId=201&day=" + past.toStdString()).value(u"attendedCount"_s).toInt();
        }
        QVERIFY(marked > 0);

        const QString tomorrow = QDate::currentDate().addDays(1).toString(u"yyyyMMdd"_s);
        QCOMPARE(
            common("getAttendClsRecords&classId=201&day=" + tomorrow.toStdString()).value(u"errorCode"_s).toString(),
            u"10002"_s);
        QCOMPARE(common("setSingleStatus&classId=999&day=" + today().toStdString() + "&userId=300101&status=1")
                     .value(u"errorCode"_s)
                     .toString(),
                 u"10002"_s);
    }

    // The month page for the token's teacher and the child's page, under a
    // single or a double slash.
    void pages()
    {
        for (const std::string &slashes : {std::string("/"), std::string("//")}) {
            auto res = m_sandbox->client().Get((slashes + "velmora/vlmasterattend?tokenId=" + m_token).c_str());
            QVERIFY(res);
            QCOMPARE(res->status, 200);
            QString html = QString::fromStdString(res->body);
            QVERIFY(html.contains(u"大一班"_s) && html.contains(u"中二班"_s));

            res = m_sandbox->client().Get(
                (slashes + "velmora/vlparentmobilepage?viewuserrelatedinfo&classId=201&userId=300101").c_str());
            QVERIFY(res);
            html = QString::fromStdString(res->body);
            QVERIFY(html.contains(u"王子涵"_s));
        }
        auto res = m_sandbox->client().Get("//velmora/vlmasterattend?tokenId=nobody");
        QVERIFY(QString::fromStdString(res->body).contains(u"请重新登录"_s));
        res = m_sandbox->client().Get("//velmora/vlparentmobilepage?viewuserrelatedinfo&classId=202&userId=300101");
        QVERIFY(QString::fromStdString(res->body).contains(u"未找到该学生"_s));
    }

    // Each camera's clip: served at its address as video/mp4 with ranges,
    // H.264 Constrained Baseline 320×240, the index before the media.
    void cameraClips()
    {
        const QJsonArray cameras = common("getCameraList", "Common.action?").value(u"cameraList"_s).toArray();
        QCOMPARE(cameras.size(), 3);
        int clips = 0;
        for (const QJsonValue &camera : cameras) {
            const QUrl url(camera.toObject().value(u"cameraUrl"_s).toString());
            QCOMPARE(url.port(), QUrl(m_sandbox->baseUrl()).port());
            if (url.path().endsWith(u".m3u8"_s))
                continue; // the live camera: liveCamera()
            ++clips;
            auto res = m_sandbox->client().Get(url.path().toStdString().c_str(), {{"Range", "bytes=0-99"}});
            QVERIFY(res);
            QCOMPARE(res->status, 206);
            QCOMPARE(res->body.size(), size_t(100));
            QCOMPARE(QString::fromStdString(res->get_header_value("Content-Type")), u"video/mp4"_s);

            res = m_sandbox->client().Get(url.path().toStdString().c_str());
            QVERIFY(res);
            QCOMPARE(res->status, 200);
            const QByteArray clip = QByteArray::fromStdString(res->body);
            QCOMPARE(clip.mid(4, 4), QByteArray("ftyp"));
            QVERIFY(clip.indexOf("moov") > 0 && clip.indexOf("moov") < clip.indexOf("mdat"));
            // The sample entry (not the brand of that name in "ftyp"): width
            // and height 24 bytes after its type.
            const qsizetype avc1 = clip.indexOf("avc1", clip.indexOf("stsd"));
            QVERIFY(avc1 > 0);
            QCOMPARE((uchar(clip.at(avc1 + 28)) << 8) | uchar(clip.at(avc1 + 29)), 320);
            QCOMPARE((uchar(clip.at(avc1 + 30)) << 8) | uchar(clip.at(avc1 + 31)), 240);
            const qsizetype avcC = clip.indexOf("avcC");
            QVERIFY(avcC > 0);
            QCOMPARE(uchar(clip.at(avcC + 5)), uchar(66)); // Baseline
            QVERIFY(uchar(clip.at(avcC + 6)) & 0x40);      // constrained
        }
        QCOMPARE(clips, 2);
    }

    // One camera streams live over HLS: a playlist without an end whose
    // window moves on, naming MPEG-TS segments that are served beside it.
    // As with a camera that has been running, the first answer already
    // names a window of segments: a player starts three behind the newest
    // and plays those while the next ones come.
    void liveCamera()
    {
        const QJsonArray cameras = common("getCameraList", "Common.action?").value(u"cameraList"_s).toArray();
        QStringList live;
        for (const QJsonValue &camera : cameras) {
            const QUrl url(camera.toObject().value(u"cameraUrl"_s).toString());
            if (url.path().endsWith(u".m3u8"_s))
                live << url.path();
        }
        QCOMPARE(live.size(), 1);
        const std::string playlistPath = live.first().toStdString();
        auto playlist = [&] {
            auto res = m_sandbox->client().Get(playlistPath.c_str());
            return res && res->status == 200 ? QString::fromStdString(res->body) : QString();
        };
        auto segmentsOf = [](const QString &text) {
            return text.split(u'\n').filter(QRegularExpression(u"^[^#].*\\.ts$"_s));
        };
        auto res = m_sandbox->client().Get(playlistPath.c_str());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(QString::fromStdString(res->get_header_value("Content-Type")), u"application/vnd.apple.mpegurl"_s);
        const QString first = QString::fromStdString(res->body);
        QVERIFY(first.startsWith(u"#EXTM3U"_s));
        QVERIFY(!first.contains(u"#EXT-X-ENDLIST"_s));
        const QStringList segments = segmentsOf(first);
        QVERIFY2(segments.size() >= 3, qPrintable(first));
        const QString folder = live.first().section(u'/', 0, -2);
        res = m_sandbox->client().Get((folder + u'/' + segments.first()).toStdString().c_str());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(QString::fromStdString(res->get_header_value("Content-Type")), u"video/mp2t"_s);
        QVERIFY(res->body.size() > 188 && uchar(res->body[0]) == 0x47 && uchar(res->body[188]) == 0x47);
        // Live: a while later the playlist ends with a segment it did not name.
        auto newest = [&] {
            const QStringList now = segmentsOf(playlist());
            return now.isEmpty() ? segments.last() : now.last();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!segments.contains(newest()), 20000);
    }

private:
    // An action with the session token after its verb, as the app sends it.
    QJsonObject common(const std::string &verbAndParams, const char *module = "TeacherCommon.action?")
    {
        const auto at = verbAndParams.find('&');
        const std::string verb = verbAndParams.substr(0, at);
        const std::string rest = at == std::string::npos ? std::string() : verbAndParams.substr(at);
        const auto res = m_sandbox->client().Get(
            ("/velmora/mobile/" + std::string(module) + verb + "&tokenId=" + m_token + rest).c_str());
        return res && res->status == 200 ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()
                                         : QJsonObject();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
    std::string m_token;
};

QTEST_GUILESS_MAIN(SandboxAdministrationTest)
#include "tst_sandbox_administration.moc"
