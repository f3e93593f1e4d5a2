// Unpacking an answer package into the child's folder, and the marked JSON
// and package made from the teacher's marking folder.
#include "support/FullDisk.h"
#include "support/Fixtures.h"
#include "support/ZipContents.h"
#include "marking/AnswerPackage.h"
#include "marking/MarkedPackage.h"
#include "marking/MarkingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using Fixtures::ZipEntry;
// QTest data columns need these types declared as metatypes to carry them through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(QList<Fixtures::ZipEntry>)
Q_DECLARE_METATYPE(AnswerPackage::Step)
Q_DECLARE_METATYPE(AnswerPackage::Verdict)

namespace {

// A file that cannot be opened reads as empty bytes, so a check that expects content fails instead
// of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folders are made first. The result is true only when every byte is written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below `folder`, relative, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir base(folder);
    // Hidden entries are included. A symbolic link to a folder is listed as one entry and not
    // followed, so files reached through a link never appear. Paths are relative to folder and
    // separated by '/'.
    std::function<void(const QString &)> walk = [&](const QString &dir) {
        for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir() && !info.isSymLink())
                walk(info.filePath());
            else
                files.append(base.relativeFilePath(info.filePath()));
        }
    };
    walk(folder);
    files.sort();
    return files;
}

// The same item shape as in the filing tests, built as a variant map.
AnswerItems::Item item(const char *text, const char *num, const char *type, const char *time, const char *piGai)
{
    return {{QStringLiteral("answerItem"), QString::fromUtf8(text)},
            {QStringLiteral("answerNum"), QString::fromUtf8(num)},
            {QStringLiteral("answerType"), QString::fromUtf8(type)},
            {QStringLiteral("createTime"), QString::fromUtf8(time)},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), QString::fromUtf8(piGai)}};
}

QJsonArray jsonItems(const AnswerItems::ItemList &items)
{
    QJsonArray array;
    for (const auto &i : items)
        array.append(QJsonObject::fromVariantMap(i));
    return array;
}

// Returns the answerItem text of each item in order, to compare item order without the other
// fields.
QStringList texts(const QJsonArray &items)
{
    QStringList out;
    for (const QJsonValue &v : items)
        out.append(v.toObject().value(QStringLiteral("answerItem")).toString());
    return out;
}

// The name Qt gives the temporary file of an atomic write of `path` where it
// cannot keep it nameless; the file is left behind as a killed run leaves it.
QString atomicTemporaryOf(const QString &path)
{
    // With the path as template, Qt appends a random suffix. setAutoRemove(false) keeps the file
    // once the object is gone. An empty name is returned if it cannot be written.
    QTemporaryFile file(path);
    file.setAutoRemove(false);
    if (!file.open() || file.write("half") != 4)
        return {};
    return QFileInfo(file.fileName()).fileName();
}

// A marking folder as a killed run leaves it: the teacher's files and
// unfinished writes. The relative names of the teacher's files.
QStringList makeMarkingWithLeftovers(const QString &marking)
{
    // The teacher's files are the JSON, six files under Q with different extensions, and a file
    // without an extension.
    const QStringList items = {QStringLiteral("88.json"),   QStringLiteral("Q/1.png"), QStringLiteral("Q/2.cmaud"),
                               QStringLiteral("Q/3.mp3"),   QStringLiteral("Q/4.mov"), QStringLiteral("Q/5.cmimg"),
                               QStringLiteral("Q/6.cmvid"), QStringLiteral("备注")};
    for (const QString &name : items)
        writeFile(marking + QLatin1Char('/') + name, name.toUtf8());
    // Six leftovers follow: two .part files, two hidden files and two temporary files from atomic
    // writes. The later checks count them as items.size() + 6.
    writeFile(marking + QStringLiteral("/Q/.7.mov.part"), "a video segment cut off");
    writeFile(marking + QStringLiteral("/Q/8.png.part"), "a copy cut off");
    writeFile(marking + QStringLiteral("/.hidden"), "not the teacher's");
    writeFile(marking + QStringLiteral("/Q/.9.cmaud"), "not the teacher's");
    writeFile(marking + QLatin1Char('/') + atomicTemporaryOf(marking + QStringLiteral("/88.json")), "");
    writeFile(marking + QStringLiteral("/Q/") + atomicTemporaryOf(marking + QStringLiteral("/Q/1.png")), "");
    // Only the teacher's names are returned, relative to the marking folder.
    return items;
}

} // namespace

class TestAnswerPackage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_assignment; // the assignment folder
    QString m_folder;     // the child's answer folder F
    int m_next = 0;

private Q_SLOTS:
    // Each test gets a new assignment folder, asmN, with the child folder Stu_21_301 inside it.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_assignment = m_root.filePath(QStringLiteral("asm%1").arg(++m_next));
        m_folder = m_assignment + QStringLiteral("/Stu_21_301");
        QVERIFY(QDir().mkpath(m_folder));
    }

    void unpackReplacesFilesAndKeepsTheTeachersOwn()
    {
        // The folder starts with an old answer JSON, the teacher's marking file, both packages,
        // and an answer the new package lacks.
        QVERIFY(writeFile(m_folder + QStringLiteral("/88.json"), "old"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/301_c/Q/1.cmimg"), "teacher's picture"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/301.zip"), "the package itself"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/301_c.zip"), "the marking sent"));
        QVERIFY(writeFile(m_folder + QStringLiteral("/Q/旧.png"), "an answer the new package no longer has"));
        const QString zip = m_root.filePath(QStringLiteral("in%1.zip").arg(m_next));
        // Besides the answers, the package holds an empty folder entry and entries that reuse the
        // teacher's names: under 301_c, and 301.zip itself.
        QVERIFY(Fixtures::writeZip(zip, {ZipEntry::file(QStringLiteral("88.json"), "{\"new\":1}"),
                                         ZipEntry::file(QStringLiteral("Q/图画.png"), "png"),
                                         ZipEntry::folder(QStringLiteral("Q/empty")),
                                         ZipEntry::file(QStringLiteral("301_c/Q/1.cmimg"), "replaced"),
                                         ZipEntry::file(QStringLiteral("301_c/88.json"), "planted"),
                                         ZipEntry::file(QStringLiteral("301.zip"), "replaced")}));
        QStringList moved;
        // moved lists only the files taken from the package. Folder entries and entries in the
        // teacher's names are not among them.
        QVERIFY(AnswerPackage::unpack(zip, m_folder, QStringLiteral("301"), &moved));
        QCOMPARE(moved, QStringList({QStringLiteral("88.json"), QStringLiteral("Q/图画.png")}));
        QCOMPARE(readAll(m_folder + QStringLiteral("/88.json")), QByteArray("{\"new\":1}"));
        // The teacher's files and both packages keep their bytes although the package held entries
        // with the same names.
        QCOMPARE(readAll(m_folder + QStringLiteral("/301_c/Q/1.cmimg")), QByteArray("teacher's picture"));
        QCOMPARE(readAll(m_folder + QStringLiteral("/301.zip")), QByteArray("the package itself"));
        QCOMPARE(readAll(m_folder + QStringLiteral("/301_c.zip")), QByteArray("the marking sent"));
        QVERIFY(!QFile::exists(m_folder + QStringLiteral("/301_c/88.json")));
        // The new package replaces the old one whole: nothing of it stays.
        QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Q/旧.png")));
        // Nothing is left beside the folder.
        QCOMPARE(QDir(m_assignment).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Stu_21_301")});
    }

    void unpackWritesNothingOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("../x");
        QTest::newRow("deeper parent") << QStringLiteral("Q/../../x");
        QTest::newRow("absolute") << QStringLiteral("/tmp/x");
        QTest::newRow("backslash parent") << QStringLiteral("..\\x");
        // A relative name that passes through the "out" link made inside the folder, whose target
        // lies outside it.
        QTest::newRow("through a link") << QStringLiteral("out/x");
    }

    void unpackWritesNothingOutsideTheFolder()
    {
        QFETCH(QString, name);
        const QString outside = m_root.filePath(QStringLiteral("outside%1").arg(m_next));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, m_folder + QStringLiteral("/out"))); // a link left in F
        const QString zip = m_root.filePath(QStringLiteral("in%1.zip").arg(m_next));
        QVERIFY(
            Fixtures::writeZip(zip, {ZipEntry::file(name, "evil"), ZipEntry::file(QStringLiteral("ok.txt"), "fine")}));
        // The whole package may be refused or only the bad entry skipped. The test demands only
        // that nothing lands outside, and that ok.txt is in place when unpacking succeeds.
        const bool ok = AnswerPackage::unpack(zip, m_folder, QStringLiteral("301"));
        QCOMPARE(filesBelow(outside), QStringList());
        QVERIFY(!QFile::exists(m_assignment + QStringLiteral("/x")));
        QVERIFY(!QFile::exists(m_root.filePath(QStringLiteral("x"))));
        if (ok)
            QCOMPARE(readAll(m_folder + QStringLiteral("/ok.txt")), QByteArray("fine"));
    }

    // A package damaged in transit changes nothing in the folder.
    void damagedPackageLeavesTheFolderAsItWas()
    {
        QVERIFY(writeFile(m_folder + QStringLiteral("/88.json"), "earlier answers"));
        const QString zip = m_root.filePath(QStringLiteral("in%1.zip").arg(m_next));
        QByteArray big;
        // 4000 numbers such as 0, 7919, 15838 give b.txt enough deflated data for a byte 100 past
        // its name to fall inside that data.
        for (int i = 0; i < 4000; ++i)
            big += QByteArray::number(i * 7919) + ' ';
        QVERIFY(Fixtures::writeZip(zip, {ZipEntry::file(QStringLiteral("88.json"), "new answers"),
                                         ZipEntry::file(QStringLiteral("b.txt"), big)}));
        QByteArray bytes = readAll(zip);
        const qsizetype second = bytes.indexOf("b.txt") + 5 + 100; // inside b.txt's deflated data
        // XOR with 0x5a changes the byte, so b.txt's data no longer matches what was written into
        // the archive.
        bytes[second] = char(bytes.at(second) ^ 0x5a);
        QVERIFY(writeFile(zip, bytes));

        QStringList moved;
        // The failed unpack reports no moved files and leaves only the earlier 88.json, with its
        // old bytes.
        QVERIFY(!AnswerPackage::unpack(zip, m_folder, QStringLiteral("301"), &moved));
        QVERIFY(moved.isEmpty());
        QCOMPARE(filesBelow(m_folder), QStringList{QStringLiteral("88.json")});
        QCOMPARE(readAll(m_folder + QStringLiteral("/88.json")), QByteArray("earlier answers"));
        // A package file that does not exist is also refused.
        QVERIFY(
            !AnswerPackage::unpack(m_root.filePath(QStringLiteral("missing.zip")), m_folder, QStringLiteral("301")));
    }

    // A package the child's answers cannot come from changes nothing: one
    // without the answer JSON, and one that unpacks far past its own size.
    void unusablePackageLeavesTheFolderAsItWas_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        // The answer JSON is looked for by the assignment id "88" passed to unpack, so 89.json
        // does not count.
        QTest::newRow("no answer JSON") << QList<ZipEntry>{ZipEntry::file(QStringLiteral("Q/1.png"), "png"),
                                                           ZipEntry::file(QStringLiteral("89.json"), "{}")};
        // 40 << 20 is 41,943,040 zero bytes. These compress to a small archive that unpacks far
        // past its own size.
        QTest::newRow("a bomb") << QList<ZipEntry>{
            ZipEntry::file(QStringLiteral("88.json"), "{}"),
            ZipEntry::file(QStringLiteral("Q/pad.bin"), QByteArray(40 << 20, '\0'))};
    }

    void unusablePackageLeavesTheFolderAsItWas()
    {
        QFETCH(QList<ZipEntry>, entries);
        QVERIFY(writeFile(m_folder + QStringLiteral("/88.json"), "earlier answers"));
        const QString zip = m_root.filePath(QStringLiteral("in%1.zip").arg(m_next));
        QVERIFY(Fixtures::writeZip(zip, entries));
        QStringList moved;
        QVERIFY(!AnswerPackage::unpack(zip, m_folder, QStringLiteral("301"), &moved, QStringLiteral("88")));
        QVERIFY(moved.isEmpty());
        QCOMPARE(filesBelow(m_folder), QStringList{QStringLiteral("88.json")});
        QCOMPARE(readAll(m_folder + QStringLiteral("/88.json")), QByteArray("earlier answers"));
        // No staging folder is left beside the child folder after a refused package.
        QCOMPARE(QDir(m_assignment).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Stu_21_301")});
    }

    // A swap stopped before any step (the process killed there) and settled
    // at the next start, or a step failing in the run: the child folder
    // holds the whole old or the whole new package, and every file of the
    // teacher's is there as she left it.
    void swapCutOffAtAnyStepLeavesOnePackageWhole_data()
    {
        using Step = AnswerPackage::Step;
        using Verdict = AnswerPackage::Verdict;
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("fresh"); // the new package in place afterwards
        // For each step: the call of it to cut off, and whether the new package ends up in place
        // after a stop there or after a failure there.
        const struct
        {
            const char *name;
            Step step;
            int occurrence;
            bool freshAfterStop, freshAfterFailure;
        } steps[] = {
            {"journal", Step::WriteJournal, 1, false, false},
            {"staging named", Step::NameStaging, 1, false, false},
            {"first teacher's name moved", Step::MoveTeacherFile, 1, false, false},
            {"second teacher's name moved", Step::MoveTeacherFile, 2, false, false},
            {"third teacher's name moved", Step::MoveTeacherFile, 3, false, false},
            {"old set aside", Step::SetOldAside, 1, false, false},
            // The old folder has gone aside: the new one goes in place.
            {"new put in place", Step::PutNewInPlace, 1, true, true},
            {"old removed", Step::RemoveOld, 1, true, true},
            {"journal removed", Step::RemoveJournal, 1, true, true},
        };
        // Every step gives two rows: Stop stands for the process killed just before the step, and
        // Fail for the step failing in the run.
        for (const auto &s : steps) {
            QTest::addRow("killed before: %s", s.name) << s.step << s.occurrence << Verdict::Stop << s.freshAfterStop;
            QTest::addRow("failing: %s", s.name) << s.step << s.occurrence << Verdict::Fail << s.freshAfterFailure;
        }
    }

    void swapCutOffAtAnyStepLeavesOnePackageWhole()
    {
        QFETCH(AnswerPackage::Step, step);
        QFETCH(int, occurrence);
        QFETCH(AnswerPackage::Verdict, verdict);
        QFETCH(bool, fresh);
        // The layout the app keeps under its home folder.
        const QString main = m_root.filePath(QStringLiteral("main%1").arg(m_next));
        // The assignment and child folders are placed under main the way removeLeftovers searches
        // them, so the stop rows can be settled.
        const QString assignment = main + QStringLiteral("/teacher/assignment/assignmet_88");
        const QString child = assignment + QStringLiteral("/Stu_21_301");
        const QMap<QString, QByteArray> oldAnswers{{QStringLiteral("88.json"), "old answers"},
                                                   {QStringLiteral("Q/旧.png"), "old picture"}};
        const QMap<QString, QByteArray> newAnswers{{QStringLiteral("88.json"), "new answers"},
                                                   {QStringLiteral("Q/新.png"), "new picture"},
                                                   {QStringLiteral("Q/1.mp3"), "new voice"}};
        QMap<QString, QByteArray> teachers{{QStringLiteral("301_c/88.json"), "marked"},
                                           {QStringLiteral("301_c/Q/1.cmimg"), "her picture"},
                                           {QStringLiteral("301_c/Q/2.cmaud"), "her voice"},
                                           {QStringLiteral("301_c.zip"), "the marking sent"}};
        for (auto it = oldAnswers.cbegin(); it != oldAnswers.cend(); ++it)
            QVERIFY(writeFile(child + QLatin1Char('/') + it.key(), it.value()));
        for (auto it = teachers.cbegin(); it != teachers.cend(); ++it)
            QVERIFY(writeFile(child + QLatin1Char('/') + it.key(), it.value()));
        // The download lies where the app fetches it: in the child folder.
        const QString zip = child + QStringLiteral("/301.zip");
        QList<ZipEntry> entries;
        for (auto it = newAnswers.cbegin(); it != newAnswers.cend(); ++it)
            entries.append(ZipEntry::file(it.key(), it.value()));
        QVERIFY(Fixtures::writeZip(zip, entries));
        teachers.insert(QStringLiteral("301.zip"), readAll(zip));

        int seen = 0;
        // seen counts every call for the chosen step, and the verdict fires at the occurrence-th.
        // Requiring seen == occurrence afterwards shows no later call of that step came once it
        // was cut off.
        const auto hook = [&](AnswerPackage::Step at) {
            return at == step && ++seen == occurrence ? verdict : AnswerPackage::Verdict::Go;
        };
        QStringList moved;
        const bool ok = AnswerPackage::unpack(zip, child, QStringLiteral("301"), &moved, QStringLiteral("88"), hook);
        QCOMPARE(seen, occurrence);
        if (verdict == AnswerPackage::Verdict::Fail) {
            // A failure reports success only from PutNewInPlace on, when the new folder is already
            // the child folder; moved is filled exactly then.
            QCOMPARE(ok, fresh);
            QCOMPARE(moved.isEmpty(), !fresh);
        } else {
            // The next start settles what the killed run left.
            QVERIFY(MarkingFiles::removeLeftovers(main) > 0);
        }

        // The child folder must hold exactly one package's answers, old or new, plus every
        // teacher's file and the download, byte for byte.
        QMap<QString, QByteArray> expected = fresh ? newAnswers : oldAnswers;
        expected.insert(teachers);
        QCOMPARE(filesBelow(child), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(readAll(child + QLatin1Char('/') + it.key()), it.value());
        // No staging folder, set-aside folder or journal is left beside the child folder.
        QCOMPARE(QDir(assignment).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Stu_21_301")});
        // Settled once; a later package goes in as usual.
        QCOMPARE(MarkingFiles::removeLeftovers(main), 0);
        QVERIFY(AnswerPackage::unpack(zip, child, QStringLiteral("301"), nullptr, QStringLiteral("88")));
        QCOMPARE(readAll(child + QStringLiteral("/88.json")), QByteArray("new answers"));
        QCOMPARE(readAll(child + QStringLiteral("/301_c/Q/2.cmaud")), QByteArray("her voice"));
    }

    void markedJsonGivesEveryEntryItsOwnItemsAndTheMarking_data()
    {
        QTest::addColumn<QString>("sendback");
        QTest::addColumn<QString>("expectedSendback");
        // "0" means never sent back, so the job's now of 1700009999 is used. An earlier time is
        // kept.
        QTest::newRow("not sent back") << QStringLiteral("0") << QStringLiteral("1700009999");
        QTest::newRow("sent back before") << QStringLiteral("1700005000") << QStringLiteral("1700005000");
    }

    void markedJsonGivesEveryEntryItsOwnItemsAndTheMarking()
    {
        QFETCH(QString, sendback);
        QFETCH(QString, expectedSendback);
        const AnswerItems::ItemList first{item("春天", "1", "1", "1700000100", "0"),
                                          item("Q1/2.png", "2", "2", "1700000200", "0")};
        const AnswerItems::ItemList second{item("Q2/3.mp3", "3", "3", "1700000300", "0"),
                                           item("旧评语", "4", "1", "1700000050", "1")}; // sent back earlier
        const QJsonObject answer{{QStringLiteral("beginSendbackTime"), sendback},
                                 {QStringLiteral("device"), QStringLiteral("pad")},
                                 {QStringLiteral("answerList"),
                                  QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("Q1")},
                                                         {QStringLiteral("studentScore"), QStringLiteral("1")},
                                                         {QStringLiteral("answerItemList"), jsonItems(first)},
                                                         {QStringLiteral("hint"), QStringLiteral("keep")}},
                                             QJsonObject{{QStringLiteral("questionId"), QStringLiteral("Q2")},
                                                         {QStringLiteral("studentScore"), QStringLiteral("1")},
                                                         {QStringLiteral("answerItemList"), jsonItems(second)}}}}};
        // The working list: the first entry's items, then the teacher's,
        // one of them made earlier than the child's last item.
        AnswerItems::ItemList working = first;
        working.append(item("Q1/6.cmaud", "6", "3", "1700000400", "1"));
        working.append(item("很好", "5", "1", "1700000150", "1"));

        // Each entry gets its own child items from the answer plus every teacher item of the
        // working list, ordered by createTime. Entry 0 gives 100, 150, 200, 400 and entry 1 gives
        // 150, 300, 400. The old comment at 50 is dropped.
        const QJsonObject marked = MarkedPackage::markedJson(answer, working, QStringLiteral("3"), 1700009999);
        QCOMPARE(marked.value(QStringLiteral("beginSendbackTime")).toString(), expectedSendback);
        QCOMPARE(marked.value(QStringLiteral("device")).toString(), QStringLiteral("pad"));
        const QJsonArray entries = marked.value(QStringLiteral("answerList")).toArray();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).toObject().value(QStringLiteral("hint")).toString(), QStringLiteral("keep"));
        QCOMPARE(entries.at(1).toObject().value(QStringLiteral("questionId")).toString(), QStringLiteral("Q2"));
        // Every entry's studentScore becomes the score given, here "3", whatever it held before.
        for (const QJsonValue &entry : entries)
            QCOMPARE(entry.toObject().value(QStringLiteral("studentScore")).toString(), QStringLiteral("3"));
        QCOMPARE(texts(entries.at(0).toObject().value(QStringLiteral("answerItemList")).toArray()),
                 QStringList({QStringLiteral("春天"), QStringLiteral("很好"), QStringLiteral("Q1/2.png"),
                              QStringLiteral("Q1/6.cmaud")}));
        QCOMPARE(texts(entries.at(1).toObject().value(QStringLiteral("answerItemList")).toArray()),
                 QStringList({QStringLiteral("很好"), QStringLiteral("Q2/3.mp3"), QStringLiteral("Q1/6.cmaud")}));

        // No answer JSON at all: only an empty list of entries.
        const QJsonObject bare = MarkedPackage::markedJson({}, working, QStringLiteral("0"), 1);
        QCOMPARE(bare, QJsonObject({{QStringLiteral("answerList"), QJsonArray()}}));
    }

    void markedJsonFileIsCompactUtf8()
    {
        QVERIFY(writeFile(m_folder + QStringLiteral("/88.json"),
                          R"({"beginSendbackTime":"0","answerList":[{"questionId":"Q","answerItemList":[]}]})"));
        MarkedPackage::Job job;
        job.asmId = QStringLiteral("88");
        job.stuId = QStringLiteral("301");
        job.answerFolder = m_folder;
        job.markingFolder = m_folder + QStringLiteral("/301_c");
        job.packagePath = m_folder + QStringLiteral("/301_c.zip");
        job.workingList = {item("画得真好/棒", "1", "1", "1700000100", "1")};
        job.score = QStringLiteral("5");
        job.now = 1700009999;
        // The marked JSON is written as <asmId>.json inside the marking folder, built from the
        // answer JSON in the answer folder.
        QVERIFY(MarkedPackage::writeMarkedJson(job));
        const QByteArray written = readAll(job.markingFolder + QStringLiteral("/88.json"));
        QVERIFY(!written.contains(' '));
        QVERIFY(!written.contains('\n'));
        QVERIFY(!written.contains("\\/"));
        QVERIFY(!written.contains("\\u"));
        QVERIFY(written.contains(QStringLiteral("画得真好/棒").toUtf8()));
        // The answer's beginSendbackTime was "0", so the job's now takes its place.
        QVERIFY(written.contains("\"beginSendbackTime\":\"1700009999\""));
        QVERIFY(written.contains("\"studentScore\":\"5\""));
    }

    // Qt's own commit reports success when the buffered text never reached
    // the disk: the marked JSON must say it failed and keep the last one.
    void markedJsonOnAFullDiskKeepsTheLastOne()
    {
        QVERIFY(writeFile(m_folder + QStringLiteral("/88.json"),
                          R"({"answerList":[{"questionId":"Q","answerItemList":[]}]})"));
        MarkedPackage::Job job;
        job.asmId = QStringLiteral("88");
        job.answerFolder = m_folder;
        job.markingFolder = m_folder + QStringLiteral("/301_c");
        job.workingList = {item("很好", "1", "1", "1700000100", "1")};
        job.score = QStringLiteral("4");
        QVERIFY(MarkedPackage::writeMarkedJson(job));
        const QByteArray before = readAll(job.markingFolder + QStringLiteral("/88.json"));
        QVERIFY(before.contains("很好"));

        job.score = QStringLiteral("5");
        bool written = true;
        {
            // The FullDisk object lives only in this block, so the file is read back after the
            // disk condition has ended.
            FullDisk full;
            written = MarkedPackage::writeMarkedJson(job);
        }
        QVERIFY(!written);
        // The failed write leaves the earlier marked JSON, the one holding score 4, byte for byte.
        QCOMPARE(readAll(job.markingFolder + QStringLiteral("/88.json")), before);
    }

    void packageHoldsTheMarkingAsTheServerNamesIt()
    {
        const QString marking = m_folder + QStringLiteral("/301_c");
        QVERIFY(writeFile(marking + QStringLiteral("/88.json"), "{}"));
        // Hidden files, a file two folders down, a video copy, and links to a file and a folder
        // outside are mixed in with the files that belong.
        QVERIFY(writeFile(marking + QStringLiteral("/.DS_Store"), "finder"));
        QVERIFY(writeFile(marking + QStringLiteral("/Q/3.cmaud"), "mp3"));
        QVERIFY(writeFile(marking + QStringLiteral("/Q/4.cmimg"), "png"));
        QVERIFY(writeFile(marking + QStringLiteral("/Q/3.mp4"), "video copy"));
        QVERIFY(writeFile(marking + QStringLiteral("/Q/.DS_Store"), "finder"));
        QVERIFY(writeFile(marking + QStringLiteral("/Q/deeper/5.cmimg"), "too deep"));
        QVERIFY(writeFile(marking + QStringLiteral("/Q2.v1/6.cmimg"), "a folder with a dot"));
        QVERIFY(writeFile(marking + QStringLiteral("/备注"), "a file without extension"));
        const QString secret = m_root.filePath(QStringLiteral("secret%1").arg(m_next));
        QVERIFY(writeFile(secret + QStringLiteral("/key"), "private"));
        QVERIFY(QFile::link(secret + QStringLiteral("/key"), marking + QStringLiteral("/Q/7.cmimg")));
        QVERIFY(QFile::link(secret, marking + QStringLiteral("/linked")));

        const QString zip = m_folder + QStringLiteral("/301_c.zip");
        QVERIFY(writeFile(zip, "the last package"));
        QStringList entries;
        // Files at the top are named plainly. Files one folder down get a leading '/', even in a
        // folder with a dot in its name. Q/3.mp4, hidden files, the deeper file and both links are
        // left out.
        QVERIFY(MarkedPackage::writePackage(marking, zip, &entries));
        const auto items = ZipContents::read(zip);
        QVERIFY(items);
        QStringList names;
        for (const auto &i : *items) {
            names.append(i.name);
            // Method 8 is deflate. Every entry also has the UTF-8 name flag set and no encryption.
            QCOMPARE(i.method, 8);
            QVERIFY(i.utf8Flag);
            QVERIFY(!i.encrypted);
        }
        QCOMPARE(names,
                 QStringList({QStringLiteral("88.json"), QStringLiteral("/Q/3.cmaud"), QStringLiteral("/Q/4.cmimg"),
                              QStringLiteral("/Q2.v1/6.cmimg"), QStringLiteral("备注")}));
        // The names reported through entries match the archive's entries in the same order.
        QCOMPARE(entries, names);
        QCOMPARE(items->at(1).data, QByteArray("mp3"));
        // The old bytes at the package path are replaced, and no .part file remains beside it.
        QVERIFY(!QFile::exists(zip + QStringLiteral(".part")));
    }

    void packageIsNotWrittenWithoutContent()
    {
        const QString zip = m_folder + QStringLiteral("/301_c.zip");
        QVERIFY(writeFile(zip, "the last package"));
        const QString marking = m_folder + QStringLiteral("/301_c");
        // A missing folder is refused, and so is one holding only a hidden file. The last package
        // keeps its bytes either way.
        QVERIFY(!MarkedPackage::writePackage(marking, zip)); // no folder
        QVERIFY(writeFile(marking + QStringLiteral("/.DS_Store"), "finder"));
        QVERIFY(!MarkedPackage::writePackage(marking, zip)); // nothing to send
        QCOMPARE(readAll(zip), QByteArray("the last package"));
        QVERIFY(!QFile::exists(zip + QStringLiteral(".part")));
    }

    void packageLeavesOutUnfinishedWrites()
    {
        const QString marking = m_folder + QStringLiteral("/301_c");
        const QStringList items = makeMarkingWithLeftovers(marking);
        // Six leftovers lie beside the teacher's files, as makeMarkingWithLeftovers makes them.
        QCOMPARE(filesBelow(marking).size(), items.size() + 6);

        const QString zip = m_folder + QStringLiteral("/301_c.zip");
        QStringList entries;
        QVERIFY(MarkedPackage::writePackage(marking, zip, &entries));
        QStringList expected;
        for (const QString &name : items)
            expected.append(name.contains(QLatin1Char('/')) ? QLatin1Char('/') + name : name);
        expected.sort();
        entries.sort();
        QCOMPARE(entries, expected);
        QStringList names = ZipContents::names(zip);
        names.sort();
        QCOMPARE(names, expected);
    }

    // A comment file whose item was never stored (the run ended between
    // the file and the row) stays out of the package; what an item names,
    // its own file or (for a voice) its number, goes in.
    void packageHoldsOnlyTheCommentFilesOfItems()
    {
        QVERIFY(writeFile(m_folder + QStringLiteral("/88.json"),
                          R"({"answerList":[{"questionId":"q1","answerItemList":[]}]})"));
        const QString marking = m_folder + QStringLiteral("/301_c");
        // Six files lie on disk under q1. Only some of them are named by the teacher's items.
        for (const char *name : {"q1/2.cmimg", "q1/3.cmaud", "q1/4.cmaud", "q1/5.cmimg", "q1/6.cmimg", "q1/7.mov"})
            QVERIFY(writeFile(marking + QLatin1Char('/') + QString::fromUtf8(name), name));
        MarkedPackage::Job job;
        job.asmId = QStringLiteral("88");
        job.stuId = QStringLiteral("301");
        job.answerFolder = m_folder;
        job.markingFolder = marking;
        job.packagePath = m_folder + QStringLiteral("/301_c.zip");
        // q1/2.cmimg is named by a teacher item's text, and q1/3.cmaud by the voice item's number
        // 3. q1/4.cmaud has no item, the item numbered 5 is text, and q1/6.cmimg is named only by
        // a child item. q1/7.mov is no comment file.
        job.workingList = {item("q1/6.cmimg", "1", "2", "1700000100", "0"), // the child's, not hers
                           item("q1/2.cmimg", "2", "2", "1700000200", "1"),
                           item("老录音.mp3", "3", "3", "1700000300", "1"), item("好", "5", "1", "1700000400", "1")};
        QStringList entries;
        // 88.json is among the entries although the test wrote none into the marking folder: pack
        // makes it from the answer JSON first.
        QVERIFY(MarkedPackage::pack(job, &entries));
        entries.sort();
        QCOMPARE(entries, (QStringList{QStringLiteral("/q1/2.cmimg"), QStringLiteral("/q1/3.cmaud"),
                                       QStringLiteral("/q1/7.mov"), QStringLiteral("88.json")}));
    }

    void startUpRemovesUnfinishedWritesAndKeepsTheTeachersFiles()
    {
        const QString main = m_root.filePath(QStringLiteral("main%1").arg(m_next));
        const QString child = main + QStringLiteral("/teacher/assignment/assignmet_88/Stu_21_301");
        const QString marking = child + QStringLiteral("/301_c");
        const QStringList items = makeMarkingWithLeftovers(marking);
        // The child's own answer files lie outside the marking folder.
        QVERIFY(writeFile(child + QStringLiteral("/Q/.answer.part"), "the child's"));
        QVERIFY(writeFile(child + QStringLiteral("/88.json"), "{}"));
        QVERIFY(writeFile(child + QStringLiteral("/答案.zip.part"), "the child's"));
        // Beside the marking folder: the teacher's packages, and the ones
        // cut off while written (the download, the package of her marking).
        QVERIFY(writeFile(child + QStringLiteral("/301.zip"), "downloaded"));
        QVERIFY(writeFile(child + QStringLiteral("/301_c.zip"), "sent"));
        // Only the two .part files beside the marking folder are removed; the finished packages
        // stay.
        QVERIFY(writeFile(child + QStringLiteral("/301.zip.part"), "a download cut off"));
        QVERIFY(writeFile(child + QStringLiteral("/301_c.zip.part"), "a package cut off"));
        // An unpacking cut off beside the child folder.
        const QString assignment = QFileInfo(child).path();
        // A staging folder of an interrupted unpack, beside the child folder, is removed with its
        // contents.
        QVERIFY(writeFile(assignment + QStringLiteral("/.unpack-Ab12Cd/Q/1.png"), "half a package"));
        QVERIFY(writeFile(assignment + QStringLiteral("/StuAnswer_88.plist"), "the answers file"));

        // Nine removals: the six leftovers in the marking folder, the two cut-off packages and the
        // staging folder.
        QCOMPARE(MarkingFiles::removeLeftovers(main), 9);
        QStringList expected = items;
        expected.sort();
        QCOMPARE(filesBelow(marking), expected);
        QStringList childFiles = {QStringLiteral("Q/.answer.part"), QStringLiteral("88.json"),
                                  QStringLiteral("答案.zip.part"), QStringLiteral("301.zip"),
                                  QStringLiteral("301_c.zip")};
        for (const QString &name : items)
            childFiles.append(QStringLiteral("301_c/") + name);
        childFiles.sort();
        QCOMPARE(filesBelow(child), childFiles);
        // The assignment folder keeps the child folder and the answers file, and nothing else.
        QCOMPARE(QDir(assignment).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Stu_21_301"), QStringLiteral("StuAnswer_88.plist")}));
        QCOMPARE(MarkingFiles::removeLeftovers(main), 0);
    }
};

// No GUI application is needed; QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestAnswerPackage)
#include "tst_answerpackage.moc"
