/*
 * Tests Utilities::unzipFile and Utilities::unzipFileStrict on archives that Fixtures::writeZip
 * builds in one shared temporary folder. Before each test, init empties that folder and sets the
 * archive path and a target two levels down, so allPaths can show exactly what an unzip created.
 * The tests cover plain unpacking, replacing files, archives that are missing, empty or broken,
 * and entry names or symlinks that would reach outside the target. damageZip edits a written
 * archive's bytes in place to plant faults; on those faults the strict walk fails and the lenient
 * one goes on.
 */
#include "support/Fixtures.h"
#include "core/Utilities.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using Fixtures::ZipEntry;

class TestUtilities : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run; init clears its contents instead of creating a new one.
    QTemporaryDir m_dir;
    QString m_target; // the folder archives are unpacked into
    QString m_zip;

    // A file that cannot be opened reads as "<missing>", so a QCOMPARE against expected content
    // fails with that marker rather than with empty bytes.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Parent folders are created first, so a path under a target that does not exist yet can
        // be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Changes the archive in place: `damage` gets the whole file and the
    // offsets of the first entry's local header and central record.
    void damageZip(const std::function<void(QByteArray &, qsizetype local, qsizetype central)> &damage)
    {
        QFile f(m_zip);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The first local header signature belongs to the first entry, and the first central
        // record describes that same entry.
        const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(local >= 0 && central > local);
        damage(bytes, local, central);
        // readAll left the position at the end; writing from 0 overwrites the file, and because
        // its size is unchanged nothing old is left behind.
        f.seek(0);
        f.write(bytes);
    }
    // Every path under the temporary folder except the archive itself.
    QStringList allPaths() const
    {
        QStringList paths;
        // Hidden and System are included, so dot files and broken symlinks also count as created
        // paths.
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // The archive is left out, so an empty list means the unzip created nothing at all,
            // not even the target.
            if (p != m_zip)
                paths << QDir(m_dir.path()).relativeFilePath(p);
        }
        // Sorted, so comparisons do not depend on the order the iterator walks in.
        paths.sort();
        return paths;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A fresh layout per test: <tmp>/outer/target, archive at <tmp>/a.zip.
        for (const QString &entry :
             QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString p = m_dir.filePath(entry);
            // A symlink to a folder is removed as a link, so the folder it points to is not
            // emptied through it.
            QFileInfo(p).isDir() && !QFileInfo(p).isSymLink() ? (void)QDir(p).removeRecursively()
                                                              : (void)QFile::remove(p);
        }
        // The target sits two levels down and is not created here, so tests can check whether a
        // failed unzip creates it and whether "../x" would land in outer.
        m_target = m_dir.filePath(QStringLiteral("outer/target"));
        m_zip = m_dir.filePath(QStringLiteral("a.zip"));
    }

    void unpacksFilesAndFolders()
    {
        // 10000 bytes is two full 4096-byte chunks and a last one of 1808 bytes.
        const QByteArray big(10000, 'q'); // spans several 4096-byte chunks
        // Names mix "/" and "\" separators, include a non-ASCII name and use explicit folder
        // entries, one of them ending in "\"; the checks below expect every "\" to become a folder
        // level.
        QVERIFY(Fixtures::writeZip(
            m_zip, {ZipEntry::folder(QStringLiteral("88")), ZipEntry::file(QStringLiteral("88/88.json"), "{\"a\":1}"),
                    ZipEntry::file(QStringLiteral("88\\pic\\1.png"), big),
                    ZipEntry::file(QStringLiteral("deep/er/语音.mp3"), "v"), ZipEntry::folder(QStringLiteral("empty")),
                    ZipEntry::folder(QStringLiteral("win\\style\\"))}));
        QVERIFY(Utilities::unzipFile(m_zip, m_target));
        QCOMPARE(readFile(m_target + QStringLiteral("/88/88.json")), QByteArray("{\"a\":1}"));
        QCOMPARE(readFile(m_target + QStringLiteral("/88/pic/1.png")), big);
        QCOMPARE(readFile(m_target + QStringLiteral("/deep/er/语音.mp3")), QByteArray("v"));
        QVERIFY(QFileInfo(m_target + QStringLiteral("/empty")).isDir());
        QVERIFY(QDir(m_target + QStringLiteral("/empty")).isEmpty());
        QVERIFY(QFileInfo(m_target + QStringLiteral("/win/style")).isDir());
    }

    void replacesExistingFiles()
    {
        writeFile(m_target + QStringLiteral("/1.txt"), "an older and much longer content");
        writeFile(m_target + QStringLiteral("/keep.txt"), "untouched");
        QVERIFY(Fixtures::writeZip(m_zip, {ZipEntry::file(QStringLiteral("1.txt"), "new")}));
        QVERIFY(Utilities::unzipFile(m_zip, m_target));
        // The second run must also succeed over files that already exist.
        QVERIFY(Utilities::unzipFile(m_zip, m_target)); // again over the same files
        // Only "new": the older, longer content was truncated, not overwritten at the front.
        QCOMPARE(readFile(m_target + QStringLiteral("/1.txt")), QByteArray("new"));
        QCOMPARE(readFile(m_target + QStringLiteral("/keep.txt")), QByteArray("untouched"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("archiveBytes"); // empty: no archive file at all
        QTest::newRow("missing archive") << QByteArray();
        QTest::newRow("not a zip") << QByteArray("this is not a zip archive at all");
    }

    void failures()
    {
        QFETCH(QByteArray, archiveBytes);
        if (!archiveBytes.isEmpty())
            writeFile(m_zip, archiveBytes);
        QVERIFY(!Utilities::unzipFile(m_zip, m_target));
        // Nothing is left behind, not even outer or outer/target.
        QVERIFY(allPaths().isEmpty()); // nothing created, not even the target
    }

    void emptyArchiveFails()
    {
        // No entries, so the archive is only an end record.
        QVERIFY(Fixtures::writeZip(m_zip, {}));
        QVERIFY(!Utilities::unzipFile(m_zip, m_target));
        // The same archive behind a stub (as in self-extracting archives)
        // opens, and still counts as failure for having no entries.
        QFile f(m_zip);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Four bytes in front shift every offset in the archive.
        const QByteArray stubbed = "stub" + f.readAll();
        f.close();
        writeFile(m_zip, stubbed);
        QVERIFY(!Utilities::unzipFile(m_zip, m_target));
        QVERIFY(allPaths().isEmpty());
    }

    void brokenEntryStopsTheWalk()
    {
        QVERIFY(Fixtures::writeZip(m_zip, {ZipEntry::file(QStringLiteral("1.txt"), "one"),
                                           ZipEntry::file(QStringLiteral("2.txt"), "two"),
                                           ZipEntry::file(QStringLiteral("3.txt"), "three")}));
        // Damage the local header of the second entry.
        QFile f(m_zip);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Searching from 1 skips the first entry's header at offset 0, so this is the second
        // entry's.
        const qsizetype second = bytes.indexOf(QByteArray("PK\x03\x04", 4), 1);
        QVERIFY(second > 0);
        // The signature byte 0x04 becomes 0x05, so the second header is no longer recognised.
        bytes[second + 3] = 0x05;
        f.seek(0);
        f.write(bytes);
        f.close();

        QVERIFY(!Utilities::unzipFile(m_zip, m_target));
        // The first entry, written before the broken one, stays; the walk never reaches the third.
        QCOMPARE(readFile(m_target + QStringLiteral("/1.txt")), QByteArray("one")); // written before stays
        QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("/3.txt")));
    }

    void unsafeNamesWriteNothingOutside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("../x");
        QTest::newRow("parent backslash") << QStringLiteral("..\\x");
        QTest::newRow("two parents") << QStringLiteral("../../x");
        QTest::newRow("parent in the middle") << QStringLiteral("a/../../x");
        // "/" followed by the temporary folder's path relative to the root: an absolute name
        // pointing into the temporary folder, so a write there would show up in allPaths.
        QTest::newRow("absolute") << QString(
            QStringLiteral("/") + QDir(QStringLiteral("/")).relativeFilePath(m_dir.path()) + QStringLiteral("/x"));
        QTest::newRow("drive letter") << QStringLiteral("C:x");
        QTest::newRow("drive letter backslash") << QStringLiteral("C:\\x");
        // The trailing "/" makes the test write this as a folder entry.
        QTest::newRow("parent folder entry") << QStringLiteral("../newdir/");
    }

    void unsafeNamesWriteNothingOutside()
    {
        QFETCH(QString, name);
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        QVERIFY(Fixtures::writeZip(m_zip, {ZipEntry::file(QStringLiteral("before.txt"), "1"),
                                           isFolder ? ZipEntry::folder(name) : ZipEntry::file(name, "evil"),
                                           ZipEntry::file(QStringLiteral("after.txt"), "2")}));
        // Unsafe entries are skipped, and the unzip still reports success.
        QVERIFY(Utilities::unzipFile(m_zip, m_target));
        // Only the two safe files and their folders; any write outside the target, such as outer/x
        // or x, would add a path to this list.
        const QStringList expected = {QStringLiteral("outer"), QStringLiteral("outer/target"),
                                      QStringLiteral("outer/target/after.txt"),
                                      QStringLiteral("outer/target/before.txt")};
        QCOMPARE(allPaths(), expected);
    }

    void symlinkEntryNotCreated()
    {
        writeFile(m_dir.filePath(QStringLiteral("secret.txt")), "secret");
        // "link" points at the temporary folder, so a write through it would create owned.txt
        // there; "s.txt" points two levels up from the target, which resolves to secret.txt.
        QVERIFY(
            Fixtures::writeZip(m_zip, {ZipEntry::symlink(QStringLiteral("link"), m_dir.path()),
                                       ZipEntry::file(QStringLiteral("link/owned.txt"), "evil"),
                                       ZipEntry::symlink(QStringLiteral("s.txt"), QStringLiteral("../../secret.txt")),
                                       ZipEntry::file(QStringLiteral("s.txt"), "overwritten")}));
        QVERIFY(Utilities::unzipFile(m_zip, m_target));
        QVERIFY(!QFileInfo(m_target + QStringLiteral("/link")).isSymLink());
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("owned.txt"))));
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("secret.txt"))), QByteArray("secret"));
        // The plain file entry named like the skipped link is written normally.
        QVERIFY(!QFileInfo(m_target + QStringLiteral("/s.txt")).isSymLink());
        QCOMPARE(readFile(m_target + QStringLiteral("/s.txt")), QByteArray("overwritten"));
    }

    void neverWritesThroughExistingSymlink()
    {
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        writeFile(outside + QStringLiteral("/victim.txt"), "safe");
        QDir().mkpath(m_target);
        // Links made before the unzip: one to a folder outside the target, one to a file there.
        QVERIFY(QFile::link(outside, m_target + QStringLiteral("/dirlink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/victim.txt"), m_target + QStringLiteral("/filelink")));
        QVERIFY(Fixtures::writeZip(m_zip, {ZipEntry::file(QStringLiteral("dirlink/victim.txt"), "evil"),
                                           ZipEntry::file(QStringLiteral("dirlink/new.txt"), "evil"),
                                           ZipEntry::folder(QStringLiteral("dirlink/sub")),
                                           ZipEntry::file(QStringLiteral("filelink"), "evil"),
                                           ZipEntry::file(QStringLiteral("ok.txt"), "fine")}));
        QVERIFY(Utilities::unzipFile(m_zip, m_target));
        // Only victim.txt remains in outside: new.txt and the sub folder were not created through
        // the link.
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("victim.txt")});
        QCOMPARE(readFile(outside + QStringLiteral("/victim.txt")), QByteArray("safe"));
        QCOMPARE(readFile(m_target + QStringLiteral("/ok.txt")), QByteArray("fine"));
    }
    // A faulty archive: the strict walk fails; the lenient one keeps what it
    // could read and goes on to the next entry.
    void strictFailsOnFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("bad CRC") << QStringLiteral("crc");
        QTest::newRow("broken data") << QStringLiteral("data");
        QTest::newRow("encrypted") << QStringLiteral("encrypted");
        QTest::newRow("too many entries") << QStringLiteral("entries");
        QTest::newRow("too many bytes in one entry") << QStringLiteral("bytes");
        QTest::newRow("too many bytes over two entries") << QStringLiteral("total");
    }

    void strictFailsOnFaults()
    {
        QFETCH(QString, fault);
        // "the quick brown fox " is 20 bytes; repeated 50 times it is 1000 bytes.
        const QByteArray text = QByteArray("the quick brown fox ").repeated(50); // 1000 bytes
        QList<ZipEntry> entries = {ZipEntry::file(QStringLiteral("a.txt"), text),
                                   ZipEntry::file(QStringLiteral("b.txt"), "bee")};
        UnzipLimits limits;
        if (fault == QLatin1String("entries")) {
            entries << ZipEntry::file(QStringLiteral("c.txt"), "c");
            limits.maxEntries = 2;
        } else if (fault == QLatin1String("bytes")) {
            // One byte below a.txt alone.
            limits.maxTotalBytes = 999;
        } else if (fault == QLatin1String("total")) {
            // a.txt's 1000 bytes fit; adding b.txt's 3 makes 1003, over the limit.
            limits.maxTotalBytes = 1002; // a.txt fits, a.txt and b.txt do not
        }
        QVERIFY(Fixtures::writeZip(m_zip, entries));
        damageZip([&fault](QByteArray &bytes, qsizetype local, qsizetype central) {
            if (fault == QLatin1String("crc")) { // both copies, so the headers still agree
                // The CRC-32 is at offset 14 of a local header and at offset 16 of a central
                // record.
                bytes[local + 14] = char(bytes[local + 14] ^ 0x55);
                bytes[central + 16] = char(bytes[central + 16] ^ 0x55);
            } else if (fault == QLatin1String("data")) { // a reserved deflate block type
                // Name and extra-field lengths are little-endian 16-bit values at offsets 26 and
                // 28; the entry's data starts after the 30-byte header, the name and the extra
                // field.
                const int nameLength = uchar(bytes[local + 26]) | uchar(bytes[local + 27]) << 8;
                const int extraLength = uchar(bytes[local + 28]) | uchar(bytes[local + 29]) << 8;
                bytes[local + 30 + nameLength + extraLength] = char(0xFF);
            } else if (fault == QLatin1String("encrypted")) {
                // The general-purpose flags are at offset 6 locally and at offset 8 in the central
                // record; bit 0 marks the entry as encrypted.
                bytes[local + 6] = char(bytes[local + 6] | 1);
                bytes[central + 8] = char(bytes[central + 8] | 1);
            }
        });
        QVERIFY(!Utilities::unzipFileStrict(m_zip, m_target, limits));

        // Whatever the strict walk wrote is removed, so the lenient run starts from nothing.
        QDir(m_target).removeRecursively();
        QVERIFY(Utilities::unzipFile(m_zip, m_target));
        // b.txt is not damaged in any row and is within the limits, so the lenient walk unpacks it
        // even after a faulty a.txt.
        QCOMPARE(readFile(m_target + QStringLiteral("/b.txt")), QByteArray("bee"));
    }

    void strictUnpacksAndSkipsLikeTheLenientWalk()
    {
        writeFile(m_target + QStringLiteral("/1.txt"), "an older and much longer content");
        QVERIFY(Fixtures::writeZip(m_zip, {ZipEntry::file(QStringLiteral("../evil.txt"), "evil"),
                                           ZipEntry::symlink(QStringLiteral("link"), m_dir.path()),
                                           ZipEntry::file(QStringLiteral("1.txt"), "new"),
                                           ZipEntry::file(QStringLiteral("sub\\2.txt"), QByteArray(300000, 'z'))}));
        // Both limits sit exactly at the archive's 4 entries and at the 300003 bytes of the two
        // files written (3 + 300000).
        UnzipLimits exact;
        exact.maxEntries = 4;
        exact.maxTotalBytes = 300003;
        QVERIFY(Utilities::unzipFileStrict(m_zip, m_target, exact));
        QCOMPARE(readFile(m_target + QStringLiteral("/1.txt")), QByteArray("new"));
        QCOMPARE(readFile(m_target + QStringLiteral("/sub/2.txt")), QByteArray(300000, 'z'));
        QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("/link")));
        // A "../evil.txt" written unchecked would land in outer, next to the target.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("outer/evil.txt"))));
    }

    void strictNeverWritesThroughExistingSymlink()
    {
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        writeFile(outside + QStringLiteral("/victim.txt"), "safe");
        QDir().mkpath(m_target);
        QVERIFY(QFile::link(outside, m_target + QStringLiteral("/dirlink")));
        QVERIFY(QFile::link(outside + QStringLiteral("/victim.txt"), m_target + QStringLiteral("/filelink")));
        QVERIFY(Fixtures::writeZip(m_zip, {ZipEntry::file(QStringLiteral("dirlink/victim.txt"), "evil"),
                                           ZipEntry::file(QStringLiteral("filelink"), "evil")}));
        // The default limits are used.
        QVERIFY(Utilities::unzipFileStrict(m_zip, m_target));
        QCOMPARE(readFile(outside + QStringLiteral("/victim.txt")), QByteArray("safe"));
    }
};

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
