// tc-bench-chat-store-open: a message store of 200,000 messages, none of
// them left sending; time for the kit to open it, as at sign-in, up to the
// moment its conversations can be listed (the store's schema made sure of,
// the messages an earlier run left sending turned failed, the users' names
// read). Anchor: SQLite's own C interface opening the same file in the same
// journal mode and reading its schema, the least any opening of it does.
// The two run in turn, several pairs.
//   tc-bench-chat-store-open [--quick]
#include "../BenchSupport.h"
#include "platform/ImKit.h"
#include "platform/im/ImMessageStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

void fill(ImMessageStore &store, int total)
{
    QList<ImMessage> batch;
    for (int i = 0; i < total; ++i) {
        ImMessage m;
        m.messageUId = QString::number(i);
        m.targetId = m.senderUserId = QStringLiteral("p%1").arg(i % 40);
        m.content = QStringLiteral("消息 %1：明天上午九点在操场集合，请家长提前安排好接送。").arg(i);
        m.sentTime = 1'700'000'000'000 + i * 1000LL;
        batch << m;
        if (batch.size() == 500)
            store.addReceived(std::exchange(batch, {}));
    }
    store.addReceived(batch);
}

// The anchor: open, the journal mode, the schema read, close.
double anchorMs(const QByteArray &path)
{
    return bench::timeMs([&] {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA journal_mode = WAL; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                         nullptr);
        sqlite3_close(db);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const int total = quick ? 5000 : 200000;

    QTemporaryDir dir;
    {
        ImMessageStore store;
        if (!store.open(dir.path()))
            return 1;
        fill(store, total);
    }
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("messages.db")));
    ImKit &kit = ImKit::shared();
    const bench::Paired p = bench::paired(
        bench::pairsFor(quick),
        [&] {
            QElapsedTimer clock;
            clock.start();
            const bool opened = kit.openStore(dir.path());
            const double ms = clock.nsecsElapsed() / 1e6;
            kit.closeStore();
            return opened ? ms : -1.0;
        },
        [&] { return anchorMs(path); });
    bench::row(QStringLiteral("chat store of %1 messages, opened (ms)").arg(total), p, 2);
    return p.ok ? 0 : 1;
}
