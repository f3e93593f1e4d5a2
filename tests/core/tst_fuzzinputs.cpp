// Every seed of the fuzz targets and every input that once found a fault
// (or once stopped the harness itself), run through its target in each
// build: each must pass without a crash or a broken promise, and every seed
// must reach the app's code rather than be refused by the harness.
#include "FuzzTargets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

class TestFuzzInputs : public QObject
{
    Q_OBJECT

private slots:
    void inputs_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("seed");
        for (const char *kind : {"corpus", "regressions"}) {
            for (const auto &[name, fn] : fuzz::targets()) {
                const QString folder = QStringLiteral(TC_FUZZ_DIR "/%1/%2").arg(QLatin1String(kind), name);
                QDirIterator it(folder, QDir::Files);
                while (it.hasNext()) {
                    const QString path = it.next();
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1/%2/%3").arg(QLatin1String(kind), name, QFileInfo(path).fileName())))
                        << name << path << (qstrcmp(kind, "corpus") == 0);
                }
            }
        }
    }

    void inputs()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFETCH(bool, seed);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        const fuzz::Target run = fuzz::target(target);
        QVERIFY(run);
        const fuzz::Outcome outcome = run(data);
        // A seed the harness could not set its scene up for would test nothing.
        if (seed)
            QCOMPARE(outcome, fuzz::Outcome::Ran);
    }

    // Each target has seeds to start from.
    void everyTargetHasSeeds()
    {
        for (const auto &[name, fn] : fuzz::targets())
            QVERIFY2(!QDir(QStringLiteral(TC_FUZZ_DIR "/corpus/") + name).entryList(QDir::Files).isEmpty(),
                     qPrintable(name));
    }
};

// With the application's fonts: the class circle's targets lay text out.
QTEST_MAIN(TestFuzzInputs)
#include "tst_fuzzinputs.moc"
