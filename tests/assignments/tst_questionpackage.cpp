// Unpacking a question package whole or not at all, and the register of
// running package downloads.
#include "support/Fixtures.h"
#include "assignments/PackageFixtures.h"
#include "assignments/QuestionPackage.h"
#include "assignments/QuestionPackageDownloads.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <limits>
#include <QTest>

using namespace Qt::StringLiterals;
using package_test::Damage;

// The tests share one home layout under Library/Caches/<user>/assignment, reset by init before
// each function and data row.
class TestQuestionPackage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pathsComeFromTheId_data();
    void pathsComeFromTheId();
    void wholePackageUnpacks();
    void damagedPackageLeavesNothing_data();
    void damagedPackageLeavesNothing();
    void packagePastItsRoomLeavesNothing_data();
    void packagePastItsRoomLeavesNothing();
    void earlierFolderIsReplacedOnlyByAWholeOne();
    void staleStagingFolderIsCleared();
    void backgroundUnpackAnswersOnTheMainThread();
    void registerKeepsOneDownloadPerAssignment();

private:
    // Every path under the assignment folder, relative to it.
    QStringList contents(const QString &folder) const;
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestQuestionPackage::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    AppSettings::instance().home = m_home->path();
    Helper::shared().userName = u"t01"_s;
}

// Lists directories as entries too (for example "88/q1"), including hidden and system files. The
// list is sorted so comparisons do not depend on iteration order.
QStringList TestQuestionPackage::contents(const QString &folder) const
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// Ids are percent-escaped into the folder name: ".." becomes "%2E%2E" and "/" becomes "%2F". In
// "../../x" the dots stay because the slashes are escaped.
void TestQuestionPackage::pathsComeFromTheId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("folderName");
    QTest::newRow("plain") << u"88"_s << u"assignmet_88"_s;
    QTest::newRow("parent") << u".."_s << u"assignmet_%2E%2E"_s;
    QTest::newRow("separator") << u"../../x"_s << u"assignmet_..%2F..%2Fx"_s;
}

void TestQuestionPackage::pathsComeFromTheId()
{
    QFETCH(QString, id);
    QFETCH(QString, folderName);
    const auto paths = QuestionPackage::paths(id);
    // The user "t01" comes from init.
    const QString root = m_home->filePath(u"Library/Caches/t01/assignment"_s);
    QCOMPARE(paths.folder, root + u"/"_s + folderName);
    // Package, unpacked and staging folder all lie directly in the assignment folder.
    for (const QString &path : {paths.package, paths.unpacked, paths.staging})
        QCOMPARE(QFileInfo(path).absolutePath(), paths.folder);
    // Three distinct paths: the .zip package, the unpacked folder and the staging folder.
    QVERIFY(paths.package.endsWith(u".zip"_s));
    QVERIFY(paths.package != paths.unpacked && paths.unpacked != paths.staging);
}

void TestQuestionPackage::wholePackageUnpacks()
{
    const auto paths = QuestionPackage::paths(u"88"_s);
    QDir().mkpath(paths.folder);
    QVERIFY(package_test::writePackage(paths.package, u"88"_s));
    // A package only counts as unpacked once unpack has run.
    QVERIFY(!QuestionPackage::isUnpacked(u"88"_s));
    QVERIFY(QuestionPackage::unpack(paths));
    QVERIFY(QuestionPackage::isUnpacked(u"88"_s));
    // After success the folder holds the kept zip and the unpacked folder named by the id, with no
    // staging folder left.
    QCOMPARE(contents(paths.folder), (QStringList{u"88"_s, u"88.zip"_s, u"88/88.json"_s, u"88/q1"_s, u"88/q1/q1.html"_s,
                                                  u"88/res"_s, u"88/res/a.png"_s}));
}

void TestQuestionPackage::damagedPackageLeavesNothing_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("entry fails its CRC") << Damage::Crc;
    QTest::newRow("entry cannot be read") << Damage::Unreadable;
}

void TestQuestionPackage::damagedPackageLeavesNothing()
{
    QFETCH(Damage, damage);
    const auto paths = QuestionPackage::paths(u"88"_s);
    QDir().mkpath(paths.folder);
    QVERIFY(package_test::writePackage(paths.package, u"88"_s, damage));
    // A failed unpack leaves neither a partial unpacked folder nor a staging folder.
    QVERIFY(!QuestionPackage::unpack(paths));
    QVERIFY(!QuestionPackage::isUnpacked(u"88"_s));
    // Only the package file stays.
    QCOMPARE(contents(paths.folder), QStringList{u"88.zip"_s});
}

void TestQuestionPackage::packagePastItsRoomLeavesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("unpacks to far more than its size (a bomb)") << u"bomb"_s;
    QTest::newRow("would leave the disk without its margin") << u"no room"_s;
}

// A package unpacks to a multiple of its own size at most, and never into
// the margin of free space the device keeps.
void TestQuestionPackage::packagePastItsRoomLeavesNothing()
{
    QFETCH(QString, kind);
    const auto paths = QuestionPackage::paths(u"88"_s);
    QDir().mkpath(paths.folder);
    AppSettings &settings = AppSettings::instance();
    const qint64 margin = settings.freeSpaceMarginBytes;
    // The scope guard restores the shared margin even when a QVERIFY returns early.
    auto restore = qScopeGuard([&] { settings.freeSpaceMarginBytes = margin; });
    if (kind == u"bomb"_s) {
        // 40 MiB of zeros pack to a few dozen KiB.
        QVERIFY(
            Fixtures::writeZip(paths.package, {Fixtures::ZipEntry::file(u"88.json"_s, "{}"),
                                               Fixtures::ZipEntry::file(u"q1/pad.bin"_s, QByteArray(40 << 20, '\0'))}));
        // Under 1 MiB packed against 40 << 20 = 41,943,040 bytes unpacked is a ratio above 40.
        QVERIFY(QFileInfo(paths.package).size() < 1024 * 1024);
    } else {
        QVERIFY(package_test::writePackage(paths.package, u"88"_s));
        // A margin of half the qint64 maximum (about 4.6e18 bytes) exceeds any disk's free space.
        settings.freeSpaceMarginBytes = std::numeric_limits<qint64>::max() / 2;
    }
    QVERIFY(!QuestionPackage::unpack(paths));
    QVERIFY(!QuestionPackage::isUnpacked(u"88"_s));
    QCOMPARE(contents(paths.folder), QStringList{u"88.zip"_s});
}

void TestQuestionPackage::earlierFolderIsReplacedOnlyByAWholeOne()
{
    const auto paths = QuestionPackage::paths(u"88"_s);
    QDir().mkpath(paths.unpacked);
    QFile old(paths.unpacked + u"/left-over.txt"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();

    QVERIFY(package_test::writePackage(paths.package, u"88"_s, Damage::Crc));
    // A damaged package leaves the earlier unpacked folder exactly as it was.
    QVERIFY(!QuestionPackage::unpack(paths));
    QCOMPARE(contents(paths.unpacked), QStringList{u"left-over.txt"_s});

    QVERIFY(package_test::writePackage(paths.package, u"88"_s));
    QVERIFY(QuestionPackage::unpack(paths));
    // A whole package replaces the folder outright, so left-over.txt is gone.
    QCOMPARE(contents(paths.unpacked), (QStringList{u"88.json"_s, u"q1"_s, u"q1/q1.html"_s, u"res"_s, u"res/a.png"_s}));
    // filter matches substrings, so no entry anywhere may contain ".old".
    QCOMPARE(contents(paths.folder).filter(u".old"_s), QStringList{});
}

void TestQuestionPackage::staleStagingFolderIsCleared()
{
    const auto paths = QuestionPackage::paths(u"88"_s);
    // A staging folder from an earlier run, holding a junk subfolder.
    QDir().mkpath(paths.staging + u"/junk"_s);
    QVERIFY(package_test::writePackage(paths.package, u"88"_s));
    QVERIFY(QuestionPackage::unpack(paths));
    // Staging is removed, and its junk is not carried into the unpacked folder.
    QVERIFY(!QFileInfo::exists(paths.staging));
    QVERIFY(!QFileInfo::exists(paths.unpacked + u"/junk"_s));
}

void TestQuestionPackage::backgroundUnpackAnswersOnTheMainThread()
{
    const auto paths = QuestionPackage::paths(u"88"_s);
    QDir().mkpath(paths.folder);
    QVERIFY(package_test::writePackage(paths.package, u"88"_s));
    // The optional tells "not yet called" apart from a false result.
    std::optional<bool> result;
    QThread *thread = nullptr;
    QuestionPackage::unpackInBackground(paths, [&](bool ok) {
        result = ok;
        thread = QThread::currentThread();
    });
    // QTRY_VERIFY runs the event loop while waiting, so the callback can be delivered to the main
    // thread.
    QTRY_VERIFY(result.has_value());
    QVERIFY(*result);
    QCOMPARE(thread, QCoreApplication::instance()->thread());
}

void TestQuestionPackage::registerKeepsOneDownloadPerAssignment()
{
    // A process-wide register whose state outlives each test, so this test removes everything it
    // adds.
    QuestionPackageDownloads &downloads = QuestionPackageDownloads::shared();
    QSignalSpy ended(&downloads, &QuestionPackageDownloads::ended);
    QSignalSpy progress(&downloads, &QuestionPackageDownloads::progress);
    // A null reply is accepted; a second add for the same id is refused.
    QVERIFY(downloads.add(u"88"_s, nullptr));
    QVERIFY(!downloads.add(u"88"_s, nullptr));
    QVERIFY(downloads.add(u"89"_s, nullptr));
    QCOMPARE(downloads.count(), 2);

    // A total of -1 is stored as given, and one report emits exactly one progress signal.
    downloads.reportProgress(u"88"_s, 10, -1);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(downloads.lastProgress(u"88"_s), (std::pair<qint64, qint64>{10, -1}));
    // An id with no reports yet answers {0, 0}.
    QCOMPARE(downloads.lastProgress(u"89"_s), (std::pair<qint64, qint64>{0, 0}));

    downloads.remove(u"88"_s);
    // Removing twice emits ended only once.
    downloads.remove(u"88"_s); // once only
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toString(), u"88"_s);
    QVERIFY(!downloads.contains(u"88"_s));
    // An id can be added again after its removal.
    QVERIFY(downloads.add(u"88"_s, nullptr));
    downloads.remove(u"88"_s);
    downloads.remove(u"89"_s);
    QCOMPARE(downloads.count(), 0);
}

// Provides the QCoreApplication event loop that the background unpack and QTRY_VERIFY need.
QTEST_GUILESS_MAIN(TestQuestionPackage)
#include "tst_questionpackage.moc"
