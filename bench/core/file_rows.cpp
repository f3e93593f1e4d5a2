// The database benchmark's child: files N answer-item rows in one batch into
// a new per-user database under FOLDER, as the app files a package's items,
// and ends. A program of its own, built from the database gateway's sources
// with Qt Core, SQLite and zlib, so that its start costs what a process
// filing rows needs, not the loading of the screens' and the web engine's
// libraries.
//   tc-file-rows N FOLDER
#include "AnswerItemRow.h"
#include "core/DataBase.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    const int rows = argc == 3 ? QByteArray(argv[1]).toInt(&ok) : 0;
    if (!ok || rows < 0) {
        std::fputs("usage: tc-file-rows N FOLDER\n", stderr);
        return 2;
    }
    AppSettings::instance().home = QString::fromLocal8Bit(argv[2]);
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(QStringLiteral("bench"));
    const QString table = bench::answerItemTable();
    DataBase::Batch b;
    b.createTable(AnswerItemMode(), table);
    for (int i = 0; i < rows; ++i)
        b.insert(bench::answerItemRow(i), table);
    return db.runBatch(b).ok ? 0 : 1;
}
