// Answer-item rows into the per-user database: one batch, as a whole process
// of its own (tc-file-rows beside this program, which holds the database
// gateway and no screens) beside the `sqlite3` command line filing the same
// rows into a new file, each creating the table and filing the rows in one
// transaction (the two in turn, several pairs), each side's rows counted
// afterwards; one call per row; and how long the main thread waits while a
// batch runs on the worker.
#include "../BenchSupport.h"
#include "AnswerItemRow.h"
#include "core/DataBase.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

namespace {

QString sqlText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The rows of the answer-item table in the database file `path`; -1 where
// there is no such file or table.
qint64 rowsIn(const QString &path)
{
    sqlite3 *db = nullptr;
    qint64 rows = -1;
    if (!path.isEmpty() &&
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *count = nullptr;
        const QByteArray sql = "SELECT count(*) FROM \"" + bench::answerItemTable().toUtf8() + '"';
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}

// The one database file the child made under `folder` ("" for none).
QString dataBaseUnder(const QString &folder)
{
    QDirIterator files(folder, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    QTemporaryDir dir;
    AppSettings::instance().home = dir.path();
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(QStringLiteral("bench"));
    const int rows = quick ? 500 : 5000;
    const int singleRows = quick ? 50 : 5000;

    // The anchor: the same table and rows through the command line, in one
    // transaction as the child's batch (a table created before it would be a
    // commit of its own, with its own syncs of the file and its journal).
    const QString script = dir.filePath(QStringLiteral("rows.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QString sql = QStringLiteral("BEGIN;\nCREATE TABLE IF NOT EXISTS \"%1\" (").arg(bench::answerItemTable());
        for (const QString &name : AnswerItemMode::staticFieldNames())
            sql += QLatin1Char('"') + name + QStringLiteral("\" text,");
        sql.chop(1);
        sql += QStringLiteral(");\n");
        for (int i = 0; i < rows; ++i) {
            const AnswerItemMode item = bench::answerItemRow(i);
            QStringList values;
            for (const QString &name : item.fieldNames())
                values << sqlText(*item.value(name));
            sql += QStringLiteral("INSERT INTO \"%1\" VALUES (%2);\n")
                       .arg(bench::answerItemTable(), values.join(QLatin1Char(',')));
        }
        sql += QStringLiteral("COMMIT;\n");
        f.write(sql.toUtf8());
    }
    const QString fileRows =
        QFileInfo(QCoreApplication::applicationFilePath()).dir().filePath(QStringLiteral("tc-file-rows"));
    int anchorRun = 0, child = 0;
    const bench::Paired batch = bench::paired(
        bench::pairsFor(quick),
        [&] {
            const QString folder = dir.filePath(QStringLiteral("child%1").arg(++child));
            QElapsedTimer t;
            t.start();
            const bool ok = bench::run(fileRows, {QString::number(rows), folder});
            const double ms = double(t.nsecsElapsed()) / 1e6;
            return ok && rowsIn(dataBaseUnder(folder)) == rows ? ms : -1.0;
        },
        [&] {
            const QString file = dir.filePath(QStringLiteral("anchor%1.db").arg(anchorRun++));
            QElapsedTimer t;
            t.start();
            const bool ok = bench::run(QStringLiteral("sqlite3"), {file}, script);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            return ok && rowsIn(file) == rows ? ms : -1.0;
        });
    bench::row(QStringLiteral("%1 rows in one batch, whole process (ms, aim <= 1.5x)").arg(rows), batch, 1);
    // A side that failed or did not file every row has no figure to compare.
    if (!batch.ok)
        return 1;
    const double anchor = batch.anchor;

    QElapsedTimer t;
    t.start();
    const QString singles = QStringLiteral("AnswerItemList_9_9");
    db.createTableWithObject(AnswerItemMode(), singles);
    for (int i = 0; i < singleRows; ++i)
        db.insertWithObject(bench::answerItemRow(i), singles);
    const double single = double(t.nsecsElapsed()) / 1e6;
    // The anchor scaled to the same number of rows.
    bench::row(QStringLiteral("%1 rows, one call each (ms)").arg(singleRows), single, anchor * singleRows / rows, 1);

    // 500 rows on the worker while the main thread keeps ticking.
    DataBase::Batch b;
    b.createTable(AnswerItemMode(), QStringLiteral("AnswerItemList_7_7"));
    for (int i = 0; i < 500; ++i)
        b.insert(bench::answerItemRow(i), QStringLiteral("AnswerItemList_7_7"));
    QEventLoop loop;
    QElapsedTimer gap;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    gap.start();
    tick.start();
    db.runBatchAsync(b, &app, [&](const DataBase::BatchResult &r) {
        if (!r.ok)
            qFatal("batch failed");
        loop.quit();
    });
    loop.exec();
    bench::row(QStringLiteral("500-row batch on the worker: longest main-thread wait (ms, aim <= 50)"), longest);
    return 0;
}
