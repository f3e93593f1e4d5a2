// Answer-item rows into the per-user database: one batch, as a whole process
// of its own (this program with --file N FOLDER) beside the `sqlite3`
// command line filing the same rows in one transaction (the two in turn,
// several pairs); one call per row; and how long the main thread waits while
// a batch runs on the worker.
#include "../BenchSupport.h"
#include "core/DataBase.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

#define ITEM_FIELDS(X) X(questionId) X(answerItem) X(answerNum) X(answerType) X(createTime) X(cycleNum) X(isPiGai)
class Item : public Record
{
    TC_RECORD(Item, ITEM_FIELDS)

public:
    explicit Item(int n = 0)
    {
        questionId = QStringLiteral("q%1").arg(n % 7);
        answerItem = QStringLiteral("小朋友的回答第%1条/picture_%1.png").arg(n);
        answerNum = QString::number(n);
        answerType = QString::number(1 + n % 4);
        createTime = QString::number(1700000000 + n);
        cycleNum = QStringLiteral("0");
        isPiGai = QString::number(n % 2);
    }
};

QString sqlText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace

// The child: N rows in one batch into a new database under FOLDER.
int fileRows(int rows, const QString &folder)
{
    AppSettings::instance().home = folder;
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(QStringLiteral("bench"));
    const QString name = QStringLiteral("AnswerItemList_1_2");
    DataBase::Batch b;
    b.createTable(Item(), name);
    for (int i = 0; i < rows; ++i)
        b.insert(Item(i), name);
    return db.runBatch(b).ok ? 0 : 1;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--file")
        return fileRows(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    const bool quick = bench::quick(argc, argv);
    QTemporaryDir dir;
    AppSettings::instance().home = dir.path();
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(QStringLiteral("bench"));
    const int rows = quick ? 500 : 5000;
    const int singleRows = quick ? 50 : 5000;

    // The anchor: the same rows through the command line in one transaction.
    const QString script = dir.filePath(QStringLiteral("rows.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"AnswerItemList_1_2\" (");
        for (const QString &name : Item().fieldNames())
            sql += QLatin1Char('"') + name + QStringLiteral("\" text,");
        sql.chop(1);
        sql += QStringLiteral(");\nBEGIN;\n");
        for (int i = 0; i < rows; ++i) {
            const Item item(i);
            QStringList values;
            for (const QString &name : item.fieldNames())
                values << sqlText(*item.value(name));
            sql +=
                QStringLiteral("INSERT INTO \"AnswerItemList_1_2\" VALUES (%1);\n").arg(values.join(QLatin1Char(',')));
        }
        sql += QStringLiteral("COMMIT;\n");
        f.write(sql.toUtf8());
    }
    int anchorRun = 0, child = 0;
    const bench::Paired batch = bench::paired(
        bench::pairsFor(quick),
        [&] {
            QElapsedTimer t;
            t.start();
            const bool ok = bench::run(QCoreApplication::applicationFilePath(),
                                       {QStringLiteral("--file"), QString::number(rows),
                                        dir.filePath(QStringLiteral("child%1").arg(++child))});
            return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
        },
        [&] {
            QElapsedTimer t;
            t.start();
            const bool ok = bench::run(QStringLiteral("sqlite3"),
                                       {dir.filePath(QStringLiteral("anchor%1.db").arg(anchorRun++))}, script);
            return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
        });
    bench::row(QStringLiteral("%1 rows in one batch, whole process (ms, aim <= 1.5x)").arg(rows), batch, 1);
    const double anchor = batch.anchor;

    QElapsedTimer t;
    t.start();
    const QString singles = QStringLiteral("AnswerItemList_9_9");
    db.createTableWithObject(Item(), singles);
    for (int i = 0; i < singleRows; ++i)
        db.insertWithObject(Item(i), singles);
    const double single = double(t.nsecsElapsed()) / 1e6;
    // The anchor scaled to the same number of rows.
    bench::row(QStringLiteral("%1 rows, one call each (ms)").arg(singleRows), single, anchor * singleRows / rows, 1);

    // 500 rows on the worker while the main thread keeps ticking.
    DataBase::Batch b;
    b.createTable(Item(), QStringLiteral("AnswerItemList_7_7"));
    for (int i = 0; i < 500; ++i)
        b.insert(Item(i), QStringLiteral("AnswerItemList_7_7"));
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
