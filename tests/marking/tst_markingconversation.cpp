// The marking conversation without a screen: voice length from MP3 frame
// headers, checked item paths and playable copies, building and numbering
// the conversation, refusing typed comments, and keeping the answer table,
// the answer lists and their rebuild in step.
#include "core/DataBase.h"
#include "assignments/StuAsmMode.h"
#include "marking/AnswerFiling.h"
#include "core/Helper.h"
#include "marking/AnswerItemMode.h"
#include "marking/MarkingConversation.h"
#include "marking/MarkingFiles.h"
#include "marking/Mp3Duration.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One MPEG audio frame: header, then zeros (side information and data). A
// tag ("Xing"/"Info") goes where LAME puts it, after the side information.
QByteArray frame(int version, int bitrateIndex, int rateIndex, bool mono, const QByteArray &tag = {})
{
    // Bitrates in kbit/s by the header's bitrate index, for MPEG-1 and for MPEG-2 Layer III; index
    // 0 is 0 and index 15 is absent, so callers must pass 1 to 14.
    static const int v1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int v2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Sample rates for MPEG-1 by the header's rate index; MPEG-2 halves them below, so index 0
    // gives 22050 Hz there.
    static const int rates[] = {44100, 48000, 32000};
    // The version argument is the two header version bits: 3 means MPEG-1 and 2 means MPEG-2.
    const bool mpeg1 = version == 3;
    int rate = rates[rateIndex];
    if (version == 2)
        rate /= 2;
    const int bitrate = (mpeg1 ? v1Rates : v2Rates)[bitrateIndex] * 1000;
    // Layer III frame length in bytes, with no padding; integer division drops the fraction. For
    // example, MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, and
    // MPEG-2 at 80 kbit/s and 22050 Hz gives 72 * 80000 / 22050 = 261 bytes.
    const int size = (mpeg1 ? 144 : 72) * bitrate / rate;
    QByteArray f(size, '\0');
    f[0] = char(0xFF);
    // Byte 1 holds the last three sync bits, the version, layer bits 01 (Layer III) and a set
    // protection bit, so no CRC follows the header.
    f[1] = char(0xE0 | (version << 3) | (1 << 1) | 1);
    // Byte 2 holds the bitrate index in the top nibble and the rate index in bits 2 and 3; the
    // padding bit stays 0, so every frame has the length computed above.
    f[2] = char((bitrateIndex << 4) | (rateIndex << 2));
    // Channel mode bits 11 mean mono and 00 mean stereo; the parser needs this to know how long
    // the side information is.
    f[3] = char(mono ? 0xC0 : 0x00);
    if (!tag.isEmpty()) {
        // Layer III side information is 17 or 32 bytes for MPEG-1 mono or stereo, and 9 or 17
        // bytes for MPEG-2.
        const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        // The tag starts right after the 4-byte header and the side information; for example, a
        // stereo MPEG-1 frame puts it at offset 36.
        f.replace(4 + side, tag.size(), tag);
    }
    return f;
}

// Builds count identical stereo frames at bitrate index 9 and rate index 0. By default these are
// MPEG-1 frames at 128 kbit/s and 44100 Hz, 417 bytes each; version 2 gives MPEG-2 frames at 80
// kbit/s and 22050 Hz.
QByteArray frames(int count, int version = 3)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += frame(version, 9, 0, false);
    return out;
}

// Builds a table row as strings, keyed like an answer item; isPiGai "1" marks a teacher's entry
// and "0" a child's, and cycleNum is always "0".
DataBase::Row row(const char *item, const char *num, const char *type, const char *time, const char *piGai)
{
    return {{QStringLiteral("answerItem"), QString::fromUtf8(item)},
            {QStringLiteral("answerNum"), QString::fromUtf8(num)},
            {QStringLiteral("answerType"), QString::fromUtf8(type)},
            {QStringLiteral("createTime"), QString::fromUtf8(time)},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), QString::fromUtf8(piGai)}};
}

// Copies the row into a map and lets modeForDic turn it into an AnswerItemMode for question q1, as
// storing would.
AnswerItemMode mode(const DataBase::Row &r)
{
    QVariantMap dic;
    for (auto it = r.begin(); it != r.end(); ++it)
        dic.insert(it.key(), it.value());
    return MarkingConversation::modeForDic(dic, QStringLiteral("q1"));
}

// Builds a fixed conversation for assignment 88, class 21 and student 301. Its hand-in time of
// 1700000500 is the first time marker the conversation tests expect; the status and the sent-back
// time vary per case.
MarkingConversation::Context context(const char *status, const char *sendback)
{
    MarkingConversation::Context c;
    c.assignmentId = QStringLiteral("88");
    c.questionId = QStringLiteral("q1");
    c.classId = QStringLiteral("21");
    c.stuId = QStringLiteral("301");
    c.stuName = QStringLiteral("小明");
    c.teacherName = QStringLiteral("王老师");
    c.statusId = QString::fromUtf8(status);
    c.beginSubmitTime = QStringLiteral("1700000500");
    c.beginSendbackTime = QString::fromUtf8(sendback);
    return c;
}

} // namespace

// Every test uses the one shared database, opened once in initTestCase, and the answer table of
// student 301 for assignment 88.
class TestMarkingConversation : public QObject
{
    Q_OBJECT

private:
    // Serves as the application home for the whole run; QTemporaryDir deletes it, and the database
    // files inside it, when the test object goes away.
    QTemporaryDir m_home;
    static DataBase &db() { return DataBase::sharedDataBase(); }
    // The table name that storeRow is expected to produce for assignment 88 and student 301.
    const QString m_table = QStringLiteral("AnswerItemList_88_301");

private Q_SLOTS:
    // Points the settings home and the user name into the temporary folder before the database is
    // created with them.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        AppSettings::instance().home = m_home.path();
        Helper::shared().userName = QStringLiteral("teacher");
        db().createDataBaseWithUserName(QStringLiteral("t01"));
    }

    // Makes sure the answer table exists and then calls deleteTable on it, so that rows stored by
    // one test never show up in the counts of the next.
    void init()
    {
        db().createTableWithObject(AnswerItemMode(), m_table);
        db().deleteTable(m_table);
    }

    // One MPEG-1 frame lasts 1152 samples at 44100 Hz, about 26.12 ms, so 100 frames give about
    // 2.612 s. Frames that carry a tag, a cut-off tail and a skipped ID3 block all leave the count
    // out; the ID3 header's size field here says 5, which matches the 5 bytes appended after it.
    void voiceLengthFromFrameHeaders_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<double>("seconds");
        const double mpeg1Frame = 1152.0 / 44100;
        QTest::newRow("mpeg-1 frames") << frames(100) << 100 * mpeg1Frame;
        QTest::newRow("info frame not counted") << frame(3, 9, 0, false, "Info") + frames(10) << 10 * mpeg1Frame;
        QTest::newRow("xing frame of a mono file")
            << frame(3, 9, 0, true, "Xing") + frame(3, 9, 0, true) << 1 * mpeg1Frame;
        QByteArray id3("ID3\x04\x00\x00\x00\x00\x00\x05", 10);
        id3 += QByteArray(5, 'x');
        QTest::newRow("id3 tag skipped") << id3 + frames(4) << 4 * mpeg1Frame;
        QTest::newRow("cut-off last frame") << frames(3) + frames(1).left(100) << 3 * mpeg1Frame;
        QTest::newRow("mpeg-2 at 22050 Hz") << frames(50, 2) << 50 * 576.0 / 22050;
    }
    // The tolerance of 1e-9 means the length must be the exact sum of frame durations, not an
    // estimate from the bitrate and the file size.
    void voiceLengthFromFrameHeaders()
    {
        QFETCH(QByteArray, data);
        QFETCH(double, seconds);
        const auto got = Mp3Duration::seconds(data);
        QVERIFY(got);
        QVERIFY2(qAbs(*got - seconds) < 1e-9, qPrintable(QString::number(*got)));
    }

    // The last case is an MPEG-1 Layer III header with bitrate index 0 (free format), whose frame
    // length cannot be computed from the header, so no length is expected.
    void notAnMp3GivesNoLength_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wave header") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
        QTest::newRow("free bitrate") << QByteArray("\xFF\xFB\x00\x00", 4) + QByteArray(400, '\0');
    }
    void notAnMp3GivesNoLength()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!Mp3Duration::seconds(data));
        // A file that does not exist also gives no length rather than zero.
        QVERIFY(!Mp3Duration::fileSeconds(m_home.filePath(QStringLiteral("missing.mp3"))));
    }

    // Absolute paths, parent steps, backslashes, an empty name and "." are refused; "a..b" is
    // accepted because it is part of a name, not a step up.
    void itemPathsStayInsideTheirFolder_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << "q1/4.video" << true;
        QTest::newRow("file in folder") << "1.png" << true;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("parent") << "../other/1.png" << false;
        QTest::newRow("parent inside") << "q1/../../1.png" << false;
        QTest::newRow("harmless dot-dot name") << "q1/a..b.png" << true;
        QTest::newRow("backslash") << "q1\\1.png" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("folder itself") << "." << false;
    }
    // A usable path must start with the folder plus '/', so the folder itself never counts as an
    // item file.
    void itemPathsStayInsideTheirFolder()
    {
        QFETCH(QString, content);
        QFETCH(bool, usable);
        const QString folder = m_home.filePath(QStringLiteral("Stu_21_301"));
        const QString path = MarkingFiles::resolve(folder, content);
        QCOMPARE(!path.isEmpty(), usable);
        if (usable)
            QVERIFY(path.startsWith(folder + QLatin1Char('/')));
    }

    // 1.png exists in both folders, and the child's copy is the one returned. The voice file named
    // gone.mp3 is missing, so the one found is q7/3.cmaud in the marking folder, built from the
    // question id and the number 3.
    void childFolderFirstThenMarkingFolder()
    {
        const QString child = m_home.filePath(QStringLiteral("find/Stu_21_301"));
        const QString marking = child + QStringLiteral("/301_c");
        QVERIFY(QDir().mkpath(marking + QStringLiteral("/q7")));
        QVERIFY(MarkingFiles::writeAtomically(marking + QStringLiteral("/q7/3.cmaud"), "voice"));
        QVERIFY(MarkingFiles::writeAtomically(child + QStringLiteral("/1.png"), "child"));
        QVERIFY(MarkingFiles::writeAtomically(marking + QStringLiteral("/1.png"), "teacher"));

        QCOMPARE(MarkingFiles::findItemFile(child, marking, QStringLiteral("1.png")), child + QStringLiteral("/1.png"));
        QCOMPARE(MarkingFiles::findVoiceFile(child, marking, QStringLiteral("gone.mp3"), QStringLiteral("q7"), 3),
                 marking + QStringLiteral("/q7/3.cmaud"));
        QCOMPARE(MarkingFiles::findItemFile(child, marking, QStringLiteral("none.png")), QString());
        // A path out of the folder is missing even when the file exists.
        QCOMPARE(MarkingFiles::findItemFile(child, marking, QStringLiteral("301_c/../../Stu_21_301/1.png")), QString());
    }

    // Any extension, whether five letters or one, is replaced by mp4; an mp4 is its own copy; a
    // name without an extension gets ".mp4"; a dot in a folder name is not taken as an extension.
    void playableCopyLiesBesideTheVideo_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("copy");
        QTest::newRow("five-letter extension") << "/d/q1/4.video"
                                               << "/d/q1/4.mp4";
        QTest::newRow("mp4 plays as it is") << "/d/abc.mp4"
                                            << "/d/abc.mp4";
        QTest::newRow("no collision") << "/d/axy.mov"
                                      << "/d/axy.mp4";
        QTest::newRow("short name") << "/d/a.m4v"
                                    << "/d/a.mp4";
        QTest::newRow("no extension") << "/d/clip"
                                      << "/d/clip.mp4";
        QTest::newRow("dot in folder") << "/d.x/clip"
                                       << "/d.x/clip.mp4";
    }
    void playableCopyLiesBesideTheVideo()
    {
        QFETCH(QString, video);
        QFETCH(QString, copy);
        QCOMPARE(MarkingFiles::playableCopyPath(video), copy);
    }

    // 3 << 20 writes 3 MiB. After the first copy, the copy is shrunk to 1 byte; the second call
    // still succeeds and leaves it at 1 byte, which shows an existing copy is kept. A missing
    // video gives false.
    void playableCopyIsMadeOnce()
    {
        const QString video = m_home.filePath(QStringLiteral("copy/4.video"));
        QVERIFY(MarkingFiles::writeAtomically(video, QByteArray(3 << 20, 'v')));
        QVERIFY(MarkingFiles::ensurePlayableCopy(video));
        const QString copy = m_home.filePath(QStringLiteral("copy/4.mp4"));
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(video).size());
        QFile::resize(copy, 1);
        QVERIFY(MarkingFiles::ensurePlayableCopy(video));
        QCOMPARE(QFileInfo(copy).size(), 1); // not copied again
        QVERIFY(!MarkingFiles::ensurePlayableCopy(m_home.filePath(QStringLiteral("copy/none.video"))));
    }

    // The child's items (isPiGai 0) follow the hand-in time marker. The teacher's items get a
    // marker of their own only when the status is 8 and the sent-back time is not "0"; with status
    // 5 they follow straight on. Each side comes out in creation order.
    void conversationOrderAndNumbering_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sendback");
        QTest::addColumn<QStringList>("shown");
        const QStringList child{u"time:1700000500"_qs, u"c1"_qs, u"c2"_qs, u"c3"_qs};
        const QStringList teacher{u"t4"_qs, u"t6"_qs};
        QTest::newRow("marked and sent back") << "8"
                                              << "1700009000" << child + QStringList{u"time:1700009000"_qs} + teacher;
        QTest::newRow("sent back time 0") << "8"
                                          << "0" << child + teacher;
        QTest::newRow("fetched only") << "5"
                                      << "1700009000" << child + teacher;
    }
    void conversationOrderAndNumbering()
    {
        QFETCH(QString, status);
        QFETCH(QString, sendback);
        QFETCH(QStringList, shown);
        // Table order differs from creation order on both sides.
        const QList<DataBase::Row> rows{row("t6", "6", "1", "1700000900", "1"), row("c2", "2", "1", "1700000200", "0"),
                                        row("c1", "1", "1", "1700000100", "0"), row("t4", "4", "1", "1700000800", "1"),
                                        row("c3", "3", "1", "1700000300", "0")};
        // The context fields are plain strings, so the fetched QStrings pass through UTF-8 into
        // the const char * parameters of context().
        const auto built =
            MarkingConversation::build(rows, context(status.toUtf8().constData(), sendback.toUtf8().constData()));
        // Each time marker is written as "time:" plus its commit time and each other message as
        // its content, so order and markers compare as one list.
        QStringList got;
        for (const ChartMessage &m : built.messages)
            got.append(m.showTime ? QStringLiteral("time:") + m.CommitTime : m.content);
        QCOMPARE(got, shown);
        // With 5 rows and a highest answerNum of 6, rows + 1 gives 6 and highest + 1 gives 7; the
        // larger of the two is taken.
        QCOMPARE(built.nextNumber, 7); // not 6: max(rows + 1, highest + 1)
        QCOMPARE(built.messages.last().name, QStringLiteral("王老师"));
        QCOMPARE(built.messages.at(1).name, QStringLiteral("小明"));
        QCOMPARE(built.messages.last().messageType, 1);
    }

    // With no rows, only the hand-in marker remains, and nextNumber is 1 because rows + 1 and
    // highest + 1 are both 1.
    void emptyTableShowsTheHandInTimeOnly()
    {
        const auto built = MarkingConversation::build({}, context("5", "0"));
        QCOMPARE(built.messages.size(), 1);
        QVERIFY(built.messages.first().showTime);
        QCOMPARE(built.nextNumber, 1);
    }

    // An empty refusal means the text is accepted. The limit counts characters, so 500 CJK
    // characters pass and 501 Latin ones do not; blanks alone pass while an empty text does not,
    // and U+1F600 is refused as an emoji.
    void typedCommentRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("500 characters") << QString(500, u'字') << "";
        QTest::newRow("501 characters") << QString(501, u'a') << "发送字数不能超过500个！";
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("empty") << ""
                               << "发送文字不能为空！";
        QTest::newRow("emoji") << QString::fromUtf8("很好\xF0\x9F\x98\x80") << "文字中不能包含表情符号!";
    }
    void typedCommentRefusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QCOMPARE(MarkingConversation::textRefusal(text), refusal);
    }

    // A type-2 (picture) entry numbered 9 gets the item path q1/9.cmimg from the question and the
    // number; the content "x" is not used in it.
    void itemDictionaryOfEachKind()
    {
        const auto c = context("5", "0");
        const auto picture = MarkingConversation::teacherEntry(c, 2, u"x"_qs, 9, 1700000999);
        const auto item = MarkingConversation::itemDictionary(picture, u"q1"_qs);
        QCOMPARE(item.value(u"answerItem"_qs).toString(), u"q1/9.cmimg"_qs);
        QCOMPARE(item.value(u"answerNum"_qs).toString(), u"9"_qs);
        QCOMPARE(item.value(u"answerType"_qs).toString(), u"2"_qs);
        QCOMPARE(item.value(u"createTime"_qs).toString(), u"1700000999"_qs);
        QCOMPARE(item.value(u"cycleNum"_qs).toString(), u"0"_qs);
        QCOMPARE(item.value(u"isPiGai"_qs).toString(), u"1"_qs);
        // A question id from outside names one folder, never a walk out.
        QCOMPARE(MarkingFiles::teacherFileName(u"../x"_qs, 3, u"cmaud"_qs), u"..%2Fx/3.cmaud"_qs);
    }

    // Because init removed the rows, the first call receives an empty table name and returns the
    // name it created; the second call reuses that name. modeForDic supplied the questionId.
    void firstCommentCreatesTheTable()
    {
        const AnswerItemMode first = mode(row("好", "1", "1", "1700000900", "1"));
        QCOMPARE(MarkingConversation::storeRow(db(), QString(), u"88"_qs, u"301"_qs, first), m_table);
        const AnswerItemMode second = mode(row("棒", "2", "1", "1700000901", "1"));
        QCOMPARE(MarkingConversation::storeRow(db(), m_table, u"88"_qs, u"301"_qs, second), m_table);
        const auto rows = db().selectAllItemInTable(m_table, AnswerItemMode());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value(u"questionId"_qs), u"q1"_qs);
    }

    // Rows 1, 2 and 4 all read 好, so a deletion must match both the text and the number, and it
    // must be a teacher row.
    void deletionSinglesOutOneTeacherRow()
    {
        // The child's item and a second teacher text say the same thing.
        const QList<DataBase::Row> rows{row("好", "1", "1", "1", "0"), row("好", "2", "1", "2", "1"),
                                        row("q1/3.cmaud", "3", "3", "3", "1"), row("好", "4", "1", "4", "1")};
        for (const auto &r : rows)
            QVERIFY(!MarkingConversation::storeRow(db(), m_table, u"88"_qs, u"301"_qs, mode(r)).isEmpty());

        // Deleting row 4 succeeds; row 1 is refused because it belongs to the child, even though
        // text and number match.
        QVERIFY(MarkingConversation::deleteTeacherRow(db(), m_table, u"好"_qs, 4));
        QVERIFY(!MarkingConversation::deleteTeacherRow(db(), m_table, u"好"_qs, 1)); // the child's: never
        // Each row that is left is written as answerNum followed by isPiGai, so "21" is row 2 from
        // the teacher.
        QStringList left;
        for (const auto &r : db().selectAllItemInTable(m_table, AnswerItemMode()))
            left.append(r.value(u"answerNum"_qs) + r.value(u"isPiGai"_qs));
        QCOMPARE(left, (QStringList{u"10"_qs, u"21"_qs, u"31"_qs}));
    }

    // The item goes into the first of the two lists. Removal needs both its content and its number
    // 5, so number 6 removes nothing. Lists with no entries at all refuse the append.
    void answerListsKeepInStep()
    {
        AnswerItems::Lists lists{{}, {}};
        const auto item = MarkingConversation::itemDictionary(
            MarkingConversation::teacherEntry(context("5", "0"), 3, u"q1/5.cmaud"_qs, 5, 1), u"q1"_qs);
        QVERIFY(MarkingConversation::appendItem(lists, item));
        QCOMPARE(lists.first().size(), 1);
        QVERIFY(!MarkingConversation::removeItem(lists, u"q1/5.cmaud"_qs, 6));
        QVERIFY(MarkingConversation::removeItem(lists, u"q1/5.cmaud"_qs, 5));
        QVERIFY(lists.first().isEmpty());
        AnswerItems::Lists none;
        QVERIFY(!MarkingConversation::appendItem(none, item));
    }

    // The JSON gives one list per question, q1 and q2, in its order. The teacher's picture row,
    // which the JSON lacks, is appended to the list of its question, and the appended item carries
    // no questionId key. With an empty JSON there are no lists, whatever the rows.
    void missingListsAreRebuiltFromTheJsonAndTheTeacherRows()
    {
        const QJsonObject childItem{{u"answerItem"_qs, u"画"_qs}, {u"answerNum"_qs, u"1"_qs}, {u"isPiGai"_qs, u"0"_qs}};
        const QJsonObject sentBack{
            {u"answerItem"_qs, u"旧评语"_qs}, {u"answerNum"_qs, u"2"_qs}, {u"isPiGai"_qs, u"1"_qs}};
        const QJsonObject json{
            {u"answerList"_qs,
             QJsonArray{
                 QJsonObject{{u"questionId"_qs, u"q1"_qs}, {u"answerItemList"_qs, QJsonArray{childItem, sentBack}}},
                 QJsonObject{{u"questionId"_qs, u"q2"_qs}, {u"answerItemList"_qs, QJsonArray{}}}}}};
        const QList<AnswerItemMode> rows{mode(row("画", "1", "1", "1", "0")), mode(row("旧评语", "2", "1", "2", "1")),
                                         mode(row("q1/3.cmimg", "3", "2", "3", "1"))};
        const auto lists = MarkingConversation::rebuildLists(json, rows);
        QCOMPARE(lists.size(), 2);
        QStringList first;
        for (const auto &item : lists.first())
            first.append(AnswerItems::text(item, u"answerItem"_qs));
        QCOMPARE(first, (QStringList{u"画"_qs, u"旧评语"_qs, u"q1/3.cmimg"_qs}));
        QVERIFY(!lists.first().last().contains(u"questionId"_qs));
        QVERIFY(MarkingConversation::rebuildLists({}, rows).isEmpty());
    }

    // A run cut off after a comment's row was stored and before the answers
    // file was: the lists catch up with the rows, once, and a child without
    // lists or rows is left as it is.
    void answersCatchUpWithTheRows()
    {
        // Three rows are stored for child 301; the JSON lists below hold only the first two, so
        // the voice row is missing from them.
        const QList<DataBase::Row> rows{row("画", "1", "1", "1", "0"), row("好", "2", "1", "2", "1"),
                                        row("q1/3.cmaud", "3", "3", "3", "1")};
        for (const auto &r : rows)
            QVERIFY(!MarkingConversation::storeRow(db(), m_table, u"88"_qs, u"301"_qs, mode(r)).isEmpty());
        // Starts the children table anew: 301 and 302 get answer table names, while 303 has none.
        const QString children = AnswerFiling::childTableName(u"88"_qs);
        db().deleteTable(children);
        for (const char *id : {"301", "302", "303"}) {
            StuAsmMode child;
            child.stuId = QString::fromUtf8(id);
            if (child.stuId.text() != u"303"_qs)
                child.AnsItemTableName = u"AnswerItemList_88_"_qs + child.stuId.text();
            db().createTableWithObject(child, children);
            db().insertWithObject(child, children);
        }
        const AnswerItems::Item childItem{
            {u"answerItem"_qs, u"画"_qs}, {u"answerNum"_qs, u"1"_qs}, {u"isPiGai"_qs, u"0"_qs}};
        const AnswerItems::Item typed{
            {u"answerItem"_qs, u"好"_qs}, {u"answerNum"_qs, u"2"_qs}, {u"isPiGai"_qs, u"1"_qs}};
        // Child 301 has lists that lack a row; child 302 has a table but no lists, and child 303
        // has lists but no table.
        QMap<QString, AnswerItems::Lists> answers{{u"301"_qs, {{childItem, typed}, {}}}, {u"303"_qs, {{childItem}}}};
        const auto unchanged = answers;
        // Only 301 changes: the voice row is appended to its first list and the second list is
        // kept. 303 stays as it was, 302 is not added, and a second call finds nothing to do and
        // returns false.
        QVERIFY(MarkingConversation::catchUpWithRows(answers, db(), u"88"_qs));
        QStringList first;
        const AnswerItems::Lists lists = answers.value(u"301"_qs);
        for (const auto &item : lists.first())
            first.append(AnswerItems::text(item, u"answerItem"_qs));
        QCOMPARE(first, (QStringList{u"画"_qs, u"好"_qs, u"q1/3.cmaud"_qs}));
        QCOMPARE(answers.value(u"301"_qs).size(), 2);
        QCOMPARE(answers.value(u"303"_qs), unchanged.value(u"303"_qs));
        QVERIFY(!answers.contains(u"302"_qs));
        QVERIFY(!MarkingConversation::catchUpWithRows(answers, db(), u"88"_qs));
    }
};

// Runs the tests with a QCoreApplication and no window system, since nothing here is drawn.
QTEST_GUILESS_MAIN(TestMarkingConversation)
#include "tst_markingconversation.moc"
