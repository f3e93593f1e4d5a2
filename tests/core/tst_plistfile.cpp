/*
 * Checks PlistFile's write, read and fromXml. A written QVariant tree must read back equal as an
 * XML property list, JSON nulls must be written as empty text, and damaged or unreadable input
 * must give an invalid QVariant. Integers outside qint64 must be dropped while their neighbours
 * are kept, and a failed write must leave the previous file and no temporary file. All cases share
 * one temporary folder: each test uses its own file name, and the failure tests use a subfolder
 * per data row.
 */
#include "core/PlistFile.h"
#include "support/FullDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <optional>

class TestPlistFile : public QObject
{
    Q_OBJECT

private:
    // Shared by every test. roundTrip's check that only its own file is present depends on running
    // first among the slots, and it deletes that file when done.
    QTemporaryDir m_dir;

    // A failing QVERIFY here returns only from this helper, but the current test is still marked
    // as failed.
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Covers each value kind a file must carry: non-ASCII and empty text, a bool, negative and
    // large integers, a real, a UTC time, raw bytes, nested and empty lists, an empty map, and
    // non-ASCII keys. 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so an
    // equal read-back shows integers do not pass through a double.
    static QVariant sample()
    {
        QVariantMap item;
        item.insert(QStringLiteral("answerItem"), QStringLiteral("老师评语：很好！"));
        item.insert(QStringLiteral("answerNum"), QStringLiteral("3"));
        item.insert(QStringLiteral("isPiGai"), QString());
        QVariantMap child;
        child.insert(QStringLiteral("stuName"), QStringLiteral("王小明"));
        child.insert(QStringLiteral("Selected"), true);
        child.insert(QStringLiteral("count"), qlonglong(-42));
        child.insert(QStringLiteral("big"), qlonglong(9007199254740993LL));
        child.insert(QStringLiteral("ratio"), 0.25);
        child.insert(QStringLiteral("when"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        // The explicit length of 6 keeps the NUL byte and everything after it in the array.
        child.insert(QStringLiteral("bytes"), QByteArray("\x00\x01\xffzip", 6));
        child.insert(QStringLiteral("items"), QVariantList{QVariantList{item}, QVariantList{}});
        QVariantMap root;
        root.insert(QStringLiteral("301"), child);
        root.insert(QStringLiteral("班级"), QVariantList{QStringLiteral("大一班"), QVariantMap{}});
        return root;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void roundTrip()
    {
        const QString path = m_dir.filePath(QStringLiteral("StuAnswer_88.plist"));
        QVERIFY(PlistFile::write(path, sample()));
        QCOMPARE(PlistFile::read(path), sample());
        // Equality alone could hold after a conversion, so the type id is checked to show a bool
        // comes back as a bool and not as text or a number.
        QVERIFY(PlistFile::read(path)
                    .toMap()
                    .value(QStringLiteral("301"))
                    .toMap()
                    .value(QStringLiteral("Selected"))
                    .typeId() == QMetaType::Bool);
        // An XML property list, and no temporary file left beside it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("<?xml"));
        // Only the plist itself remains, so any temporary file used while writing is gone after a
        // successful write.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("StuAnswer_88.plist")});
        QVERIFY(QFile::remove(path));
    }

    // The root may be a list, and a QJsonObject held in a QVariant is written as a dictionary
    // whose text and bool values survive.
    void rootListAndJsonValues()
    {
        const QString path = m_dir.filePath(QStringLiteral("StuList_5.plist"));
        const QJsonObject json = QJsonDocument::fromJson(R"({"stuId":301,"stuName":"李华","ok":true})").object();
        QVERIFY(PlistFile::write(path, QVariantList{QVariant(json)}));
        const QVariantList back = PlistFile::read(path).toList();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].toMap().value(QStringLiteral("stuName")).toString(), QStringLiteral("李华"));
        QCOMPARE(back[0].toMap().value(QStringLiteral("ok")), QVariant(true));
    }

    // A reply holding JSON nulls is still written whole: each null as "",
    // every key kept, also inside lists and nested objects.
    void jsonNullsBecomeEmptyText()
    {
        const QString path = m_dir.filePath(QStringLiteral("t01_teaInfo.plist"));
        const QJsonObject reply = QJsonDocument::fromJson(R"({"schoolName":null,"classList":[{"classId":"5",
            "studentList":[{"studentId":"501","portraitUrl":null},null]}]})")
                                      .object();
        QVERIFY(PlistFile::write(path, reply.toVariantMap()));
        const QVariantMap back = PlistFile::read(path).toMap();
        QCOMPARE(back.value(QStringLiteral("schoolName")), QVariant(QString()));
        const QVariantList children = back.value(QStringLiteral("classList"))
                                          .toList()
                                          .value(0)
                                          .toMap()
                                          .value(QStringLiteral("studentList"))
                                          .toList();
        QCOMPARE(children.size(), 2);
        QCOMPARE(children[0].toMap(), (QVariantMap{{QStringLiteral("studentId"), QStringLiteral("501")},
                                                   {QStringLiteral("portraitUrl"), QString()}}));
        // A null element of a list becomes empty text rather than being dropped, so the list keeps
        // both entries.
        QCOMPARE(children[1], QVariant(QString()));
        // Writing the QJsonObject itself must produce the same content as writing its variant map.
        QVERIFY(PlistFile::write(path, QVariant(reply))); // the same through the JSON types
        QCOMPARE(PlistFile::read(path).toMap(), back);
    }

    void unreadableGivesInvalid_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("create");
        // The missing row writes nothing and relies on the file being removed before each row.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("garbage") << QByteArray("\x01\x02 not a plist") << true;
        QTest::newRow("cut short")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>301</key><array><string>a") << true;
        QTest::newRow("mismatched tags") << QByteArray("<plist version=\"1.0\"><array><string>x</array></plist>")
                                         << true;
    }

    void unreadableGivesInvalid()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, create);
        const QString path = m_dir.filePath(QStringLiteral("damaged.plist"));
        // Every row uses the same path, so any file left by the previous row is removed first.
        QFile::remove(path);
        if (create)
            writeBytes(path, bytes);
        QVERIFY(!PlistFile::read(path).isValid());
    }

    // A NUL byte inside a string (a damaged file) ends the string; it once
    // made the property-list library abort the process.
    void nulInsideAString()
    {
        const QByteArray xml = QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a") + '\0' +
                               QByteArray("b</string></array></plist>");
        QCOMPARE(xml.count('\0'), 1);
        // The string ends at the NUL, so only "a" is read and the file still parses to its end.
        QCOMPARE(PlistFile::fromXml(xml).toList().value(0), QVariant(QStringLiteral("a")));
    }

    // Whole numbers as the file writes them, each in a dictionary beside a
    // text: one past 2^63 - 1 without a sign fits no 64-bit number and is
    // left out, as an unreadable value is; the text beside it stays.
    void wholeNumbersAtTheEdges_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QVariant>("read"); // invalid: left out
        QTest::newRow("largest") << QByteArray("9223372036854775807") << QVariant(qlonglong(9223372036854775807LL));
        QTest::newRow("smallest") << QByteArray("-9223372036854775808")
                                  << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("minus one") << QByteArray("-1") << QVariant(qlonglong(-1));
        // 2^63 has no qint64 form and is dropped, like the unsigned maximum and the 20-digit value
        // below.
        QTest::newRow("one past the largest") << QByteArray("9223372036854775808") << QVariant();
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << QVariant();
        QTest::newRow("past 64 bits") << QByteArray("99999999999999999999") << QVariant();
    }

    void wholeNumbersAtTheEdges()
    {
        QFETCH(QByteArray, written);
        QFETCH(QVariant, read);
        // A string follows the integer in the same dictionary, so each row also shows that reading
        // continues after a dropped value.
        const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>score</key><integer>" +
                               written + "</integer><key>stuId</key><string>301</string></dict></plist>";
        const QVariantMap back = PlistFile::fromXml(xml).toMap();
        QCOMPARE(back.value(QStringLiteral("score")), read);
        QCOMPARE(back.value(QStringLiteral("stuId")), QVariant(QStringLiteral("301")));
    }

    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("value a plist cannot hold") << QStringLiteral("unsigned");
        QTest::newRow("path is a folder") << QStringLiteral("folder");
        QTest::newRow("folder missing") << QStringLiteral("missing");
        // A few bytes stay in the file's buffer until it is committed; a
        // large value is written through at once.
        QTest::newRow("disk full, small list") << QStringLiteral("full");
        QTest::newRow("disk full, large list") << QStringLiteral("full-large");
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(QString, kind);
        // Each row gets its own subfolder, so the old-file and leftover-file checks concern only
        // that row.
        const QString folder = m_dir.filePath(kind);
        QVERIFY(QDir().mkpath(folder));
        QString path = folder + QStringLiteral("/StuList_5.plist");
        const QVariant old = QVariantList{QStringLiteral("old")};
        // Every row first writes this old content successfully; each failing write must leave it
        // readable.
        QVERIFY(PlistFile::write(path, old));

        QVariant next = QVariantList{QStringLiteral("new")};
        if (kind == QLatin1String("unsigned")) {
            QVariantMap tooLarge;
            tooLarge.insert(QStringLiteral("stuName"), QStringLiteral("x"));
            // The unsigned maximum does not fit a signed 64-bit integer. The whole write must
            // fail, not just skip that entry.
            tooLarge.insert(QStringLiteral("score"), QVariant(std::numeric_limits<qulonglong>::max()));
            next = QVariantList{tooLarge};
        } else if (kind == QLatin1String("folder")) {
            // The target path becomes an existing folder holding a subfolder; the write must fail
            // and leave the subfolder in place.
            path = folder + QStringLiteral("/sub");
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
        } else if (kind.startsWith(QLatin1String("full"))) {
            if (kind.endsWith(QLatin1String("large")))
                next = QVariantList{QString(64 * 1024, QLatin1Char('x'))};
        } else {
            // Several levels of the path do not exist; the write must fail without creating any of
            // them.
            path = folder + QStringLiteral("/no/such/folder/StuList_5.plist");
        }
        bool written = false;
        {
            // The simulated full disk lives only inside this block, so it has ended before the old
            // file is read back.
            std::optional<FullDisk> full;
            if (kind.startsWith(QLatin1String("full")))
                full.emplace(0);
            written = PlistFile::write(path, next);
        }
        QVERIFY(!written);

        // For the folder and missing rows the write targeted another path, but the original file
        // must still read as old.
        QCOMPARE(PlistFile::read(folder + QStringLiteral("/StuList_5.plist")), old);
        if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(path + QStringLiteral("/inner")).isDir());
        // Checked for every row: no write may create the missing folder chain.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/no")));
        // No temporary file stays behind.
        const QStringList left = QDir(folder).entryList(QDir::Files);
        QCOMPARE(left, QStringList{QStringLiteral("StuList_5.plist")});
    }

    void readOnlyFolderKeepsOldFile()
    {
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/StuAnswer_88.plist");
        QVERIFY(PlistFile::write(path, QVariantMap{{QStringLiteral("a"), QStringLiteral("old")}}));
        // Removes write permission from the folder while keeping read and search, so the file can
        // still be read.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Root ignores folder permissions: then this case cannot be shown here.
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            // Permissions are restored before skipping so the temporary folder can still be
            // deleted.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("folder permissions are not enforced for this user");
        }
        const bool written = PlistFile::write(path, QVariantMap{{QStringLiteral("a"), QStringLiteral("new")}});
        // Restored before QVERIFY, because a failing QVERIFY returns at once and would otherwise
        // leave the folder locked.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!written);
        QCOMPARE(PlistFile::read(path), QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("old")}}));
    }
};

// Runs without a GUI application; property-list reading and writing need only QCoreApplication.
QTEST_GUILESS_MAIN(TestPlistFile)
#include "tst_plistfile.moc"
