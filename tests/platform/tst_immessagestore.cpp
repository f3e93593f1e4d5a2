// The kit's message store: conversations newest first with their unread
// counts, messages that come twice kept once, sending states, media files
// named by the store, earlier pages, times read back checked.
#include "platform/im/ImMessageStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <limits>
#include <sqlite3.h>

// Qt Test case for ImMessageStore. Before every test function, init opens a fresh store in a new
// temporary folder, and cleanup drops the store before that folder, so no test sees another test's
// rows or media files.
class TestImMessageStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void conversationsNewestFirstWithUnreadCounts();
    void messagesComingTwiceAreKeptOnce();
    void outgoingMessagesMoveThroughTheirStates();
    void media_data();
    void media();
    void pagesOfEarlierMessages();
    void reopenedStoreKeepsEverything();
    void storedTimesAreCheckedAsRead_data();
    void storedTimesAreCheckedAsRead();
    void openingFindsMessagesLeftSendingWithoutReadingTheRest();

private:
    // Owns the temporary folder the store writes into. cleanup resets it after m_store, so the
    // store has closed its files before the folder is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The store under test. init opens it on the folder "Chat" inside m_dir; a test may close and
    // reopen it.
    std::unique_ptr<ImMessageStore> m_store;
};

namespace {

// Builds a received message with only its uid, type, target, sender, time and text set. Every
// other field, such as kind and media, keeps ImMessage's default.
ImMessage incoming(const QString &uid, int type, const QString &target, const QString &sender, qint64 time,
                   const QString &text = QStringLiteral("hi"))
{
    ImMessage m;
    m.messageUId = uid;
    m.conversationType = type;
    m.targetId = target;
    m.senderUserId = sender;
    m.sentTime = time;
    m.content = text;
    return m;
}

// Renders each conversation as "type:target:unread" and keeps the list's order, so one comparison
// checks order, ids and counts together. For example, private conversation 501 with two unread
// becomes "1:501:2", since the expected strings show Private as 1 and Discussion as 2.
QStringList targets(const QList<ImConversation> &list)
{
    QStringList out;
    for (const ImConversation &c : list)
        out << QStringLiteral("%1:%2:%3").arg(c.conversationType).arg(c.targetId).arg(c.unreadMessageCount);
    return out;
}

// SQLite's own file layer with every read from a file counted, made the
// default while it lives: how much of a database a step takes from disk.
// (Without memory mapping, so that every page read goes through it.)
class CountedReads
{
public:
    // Copies the current default file layer and renames the copy. It replaces only xOpen, so every
    // other layer callback stays the base's. The second argument of sqlite3_vfs_register makes the
    // copy the new default.
    CountedReads()
    {
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "counted-reads";
        // Each open file needs room for File followed by the base layer's own file object, which
        // open places directly after File.
        m_vfs.szOsFile = int(sizeof(File)) + s_base->szOsFile;
        m_vfs.xOpen = &CountedReads::open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // Unregisters the layer so later openings no longer pick it up. SQLite keeps a pointer to
    // m_vfs while it is registered.
    ~CountedReads() { sqlite3_vfs_unregister(&m_vfs); }
    CountedReads(const CountedReads &) = delete;
    CountedReads &operator=(const CountedReads &) = delete;

    // Total bytes requested through xRead on every counted file since the last reset. The counter
    // is atomic, so reads from any thread add up without a lock.
    static qint64 bytesRead() { return s_bytesRead.load(); }
    static void reset() { s_bytesRead = 0; }

private:
    // sqlite3_file must come first, because SQLite uses the pointer it allocated as a plain
    // sqlite3_file. real points into the same allocation, just past this struct.
    struct File
    {
        sqlite3_file file;
        sqlite3_file *real;
    };
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

    // Opens the base file in the space after File and returns the base's result code unchanged.
    // The wrapper gets s_methods only when the base set its own methods, so a failed open leaves
    // both without methods.
    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        auto *file = reinterpret_cast<File *>(f);
        file->real = reinterpret_cast<sqlite3_file *>(file + 1);
        // Cleared first, so that a base open that fails leaves the wrapper without a method table.
        file->file.pMethods = nullptr;
        const int rc = s_base->xOpen(s_base, name, file->real, flags, outFlags);
        if (file->real->pMethods)
            file->file.pMethods = &s_methods;
        return rc;
    }

    // The default layer found at construction. It is static because open and the method table are
    // static and have no other way to reach it.
    static inline sqlite3_vfs *s_base = nullptr;
    static inline std::atomic<qint64> s_bytesRead{0};
    // The registered copy. SQLite holds its address, so it must live as long as the registration.
    sqlite3_vfs m_vfs{};
    static const sqlite3_io_methods s_methods;
};

// Version 2 of the table includes the shared-memory methods but not xFetch and xUnfetch, the two
// trailing nulls. SQLite therefore does no memory-mapped reads, and every page comes through
// xRead. Every other entry forwards to the base file.
const sqlite3_io_methods CountedReads::s_methods = {
    2, // no memory mapping
    [](sqlite3_file *f) {
        // Closes the base file, then drops the wrapper's method table as well.
        const int rc = real(f)->pMethods->xClose(real(f));
        f->pMethods = nullptr;
        return rc;
    },
    [](sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
        // Counts the requested amount before the base read, whether or not that read succeeds or
        // comes back short.
        s_bytesRead += amount;
        return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
    },
    [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    },
    [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
    [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
    [](sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); },
    [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
    [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
    [](sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
    [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file *f, int page, int size, int extend, void volatile **out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    },
    [](sqlite3_file *f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); },
    nullptr,
    nullptr,
};

} // namespace

// A QVERIFY failure here fails the test function that was about to run.
void TestImMessageStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<ImMessageStore>();
    QVERIFY(m_store->open(m_dir->filePath(QStringLiteral("Chat"))));
}

void TestImMessageStore::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

// Four messages spread over discussion d5 and private conversations 501 and 601. Conversations are
// ordered by their latest message: d5 at 3000, 601 at 2500, then 501 at 2000 (its newer message,
// not 1000). That gives "2:d5:1 1:601:1 1:501:2".
void TestImMessageStore::conversationsNewestFirstWithUnreadCounts()
{
    const int P = ImConversationType::Private, D = ImConversationType::Discussion;
    // The discussion's title comes from this list, and conversations() carries it as
    // conversationTitle.
    m_store->setDiscussions({{QStringLiteral("d5"), QStringLiteral("大一班家长群")}});
    QCOMPARE(m_store
                 ->addReceived({incoming(QStringLiteral("1"), P, QStringLiteral("501"), QStringLiteral("501"), 1000),
                                incoming(QStringLiteral("2"), D, QStringLiteral("d5"), QStringLiteral("502"), 3000),
                                incoming(QStringLiteral("3"), P, QStringLiteral("501"), QStringLiteral("501"), 2000),
                                incoming(QStringLiteral("4"), P, QStringLiteral("601"), QStringLiteral("601"), 2500)})
                 .size(),
             4);
    QCOMPARE(targets(m_store->conversations()), QStringLiteral("2:d5:1 1:601:1 1:501:2").split(QLatin1Char(' ')));
    // Filtering by the type list keeps only the private conversations, in the same newest-first
    // order.
    QCOMPARE(targets(m_store->conversations({P})), QStringLiteral("1:601:1 1:501:2").split(QLatin1Char(' ')));
    const ImConversation group = m_store->conversations({D}).first();
    QCOMPARE(group.conversationTitle, QStringLiteral("大一班家长群"));
    QCOMPARE(group.latestMessage.senderUserId, QStringLiteral("502"));
    // The total is 1 + 1 + 2 = 4 unread across all three conversations.
    QCOMPARE(m_store->totalUnreadCount(), 4);

    // markRead returns how many messages it turned read: 2 the first time, then 0 because nothing
    // is left unread.
    QCOMPARE(m_store->markRead(P, QStringLiteral("501")), 2);
    QCOMPARE(m_store->markRead(P, QStringLiteral("501")), 0);
    QCOMPARE(m_store->unreadCount(P, QStringLiteral("501")), 0);
    // 4 - 2 = 2 remain, one in d5 and one in 601.
    QCOMPARE(m_store->totalUnreadCount(), 2);
    // The same id in the other conversation type is another conversation.
    QCOMPARE(m_store->unreadCount(D, QStringLiteral("601")), 0);
    QCOMPARE(m_store->unreadCount(P, QStringLiteral("601")), 1);
}

void TestImMessageStore::messagesComingTwiceAreKeptOnce()
{
    const int P = ImConversationType::Private;
    // Uids 7 and 8 at times 1 and 2.
    const QList<ImMessage> batch{incoming(QStringLiteral("7"), P, QStringLiteral("501"), QStringLiteral("501"), 1),
                                 incoming(QStringLiteral("8"), P, QStringLiteral("501"), QStringLiteral("501"), 2)};
    QCOMPARE(m_store->addReceived(batch).size(), 2);
    // A delivery that was not confirmed comes again, with one new message.
    const QList<ImMessage> again =
        m_store->addReceived(batch + QList<ImMessage>{incoming(QStringLiteral("9"), P, QStringLiteral("501"),
                                                               QStringLiteral("501"), 3, QStringLiteral("new"))});
    // addReceived returns only the messages it newly stored. Uids 7 and 8 are already present, so
    // only uid 9 comes back.
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().content, QStringLiteral("new"));
    // Three rows in all rather than five, and the repeats add no unread.
    QCOMPARE(m_store->latestMessages(P, QStringLiteral("501"), 10).size(), 3);
    QCOMPARE(m_store->unreadCount(P, QStringLiteral("501")), 3);
}

void TestImMessageStore::outgoingMessagesMoveThroughTheirStates()
{
    const int P = ImConversationType::Private;
    // Makes 601 the newest conversation (time 5000) before the outgoing message is stored.
    m_store->addReceived({incoming(QStringLiteral("1"), P, QStringLiteral("601"), QStringLiteral("601"), 5000)});
    ImMessage out;
    out.conversationType = P;
    out.targetId = QStringLiteral("501");
    out.senderUserId = QStringLiteral("100001");
    out.content = QStringLiteral("您好");
    out.sentTime = 4000; // the device's clock
    // The stored copy comes back with a positive messageId and status Sending.
    const std::optional<ImMessage> stored = m_store->addOutgoing(out);
    QVERIFY(stored && stored->messageId > 0);
    QCOMPARE(stored->status, ImSentStatus::Sending);
    QCOMPARE(m_store->totalUnreadCount(), 1); // an own message is never unread

    // The service's later time moves the conversation to the top.
    QVERIFY(m_store->markSent(stored->messageId, QStringLiteral("77"), 6000));
    const std::optional<ImMessage> sent = m_store->message(stored->messageId);
    QCOMPARE(sent->status, ImSentStatus::Sent);
    QCOMPARE(sent->messageUId, QStringLiteral("77"));
    QCOMPARE(m_store->conversations().first().targetId, QStringLiteral("501"));
    // A sent message cannot fail afterwards; another can.
    QVERIFY(!m_store->markFailed(stored->messageId));
    const std::optional<ImMessage> second = m_store->addOutgoing(out);
    QVERIFY(m_store->markFailed(second->messageId));
    QCOMPARE(m_store->message(second->messageId)->status, ImSentStatus::Failed);
    // An incoming message with the id the service gave ours is the same one.
    QVERIFY(
        m_store->addReceived({incoming(QStringLiteral("77"), P, QStringLiteral("501"), QStringLiteral("100001"), 6000)})
            .isEmpty());
}

// Each row gives a message kind, its media bytes and the file suffix expected. Both png and jpeg
// rows are Image yet get different suffixes, so the suffix follows the bytes. Rows whose bytes do
// not fit the kind lose their media.
void TestImMessageStore::media_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix"); // "" when the media is dropped
    QTest::newRow("png") << int(ImMessageKind::Image) << QByteArray("\x89PNG\r\n\x1a\n....") << "png";
    QTest::newRow("jpeg") << int(ImMessageKind::Image) << QByteArray("\xff\xd8\xff\xe0....") << "jpg";
    QTest::newRow("amr") << int(ImMessageKind::Voice) << QByteArray("#!AMR\n") << "amr";
    QTest::newRow("script as a picture") << int(ImMessageKind::Image) << QByteArray("<script>") << "";
    QTest::newRow("picture as voice") << int(ImMessageKind::Voice) << QByteArray("\x89PNG\r\n\x1a\n") << "";
    // Empty media for a voice message: no file and no path.
    QTest::newRow("missing") << int(ImMessageKind::Voice) << QByteArray() << "";
}

void TestImMessageStore::media()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    // The service's id is made to look like a path: it never becomes one.
    ImMessage m = incoming(QStringLiteral("../../x"), ImConversationType::Private, QStringLiteral("501"),
                           QStringLiteral("501"), 1);
    m.kind = ImMessageKind(kind);
    m.media = bytes;
    // The message itself is stored in every row; only its media depends on the bytes.
    const QList<ImMessage> stored = m_store->addReceived({m});
    QCOMPARE(stored.size(), 1);
    const QString mediaDir = m_dir->filePath(QStringLiteral("Chat/media"));
    if (suffix.isEmpty()) {
        QVERIFY(stored.first().mediaPath.isEmpty());
        QVERIFY(QDir(mediaDir).isEmpty());
        return;
    }
    // The file is named from the store's messageId and the suffix. For example, id 1 with png
    // bytes gives "<tmp>/Chat/media/1.png", so the uid "../../x" plays no part in the name.
    QCOMPARE(stored.first().mediaPath,
             QStringLiteral("%1/%2.%3").arg(mediaDir).arg(stored.first().messageId).arg(suffix));
    QFile file(stored.first().mediaPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // The path read back from the database matches the one returned when storing.
    QCOMPARE(m_store->message(stored.first().messageId)->mediaPath, stored.first().mediaPath);
    // The summary depends only on the kind: the image placeholder or the voice placeholder.
    QCOMPARE(stored.first().summary(),
             kind == int(ImMessageKind::Image) ? QStringLiteral("[图片]") : QStringLiteral("[语音]"));
}

void TestImMessageStore::pagesOfEarlierMessages()
{
    QList<ImMessage> batch;
    // 45 messages numbered 0 to 44, each with time and text equal to its number.
    for (int i = 0; i < 45; ++i)
        batch << incoming(QString::number(i), ImConversationType::Private, QStringLiteral("501"), QStringLiteral("501"),
                          i, QString::number(i));
    m_store->addReceived(batch);
    // Returns the newest 20, oldest first: 45 - 20 = 25, so "25" through "44".
    const QList<ImMessage> latest = m_store->latestMessages(1, QStringLiteral("501"), 20);
    QCOMPARE(latest.size(), 20);
    QCOMPARE(latest.first().content, QStringLiteral("25"));
    QCOMPARE(latest.last().content, QStringLiteral("44"));
    // The fourth argument asks for messages before that id. The 20 before "25" are "5" to "24";
    // before "5" only "0" to "4" remain, hence 5.
    const QList<ImMessage> before = m_store->latestMessages(1, QStringLiteral("501"), 20, latest.first().messageId);
    QCOMPARE(before.first().content, QStringLiteral("5"));
    QCOMPARE(before.last().content, QStringLiteral("24"));
    QCOMPARE(m_store->latestMessages(1, QStringLiteral("501"), 20, before.first().messageId).size(), 5);
    // The message at index 17 holds "42", so only "43" and "44" come after it.
    QCOMPARE(m_store->messagesAfter(1, QStringLiteral("501"), latest.at(17).messageId).size(), 2);
}

void TestImMessageStore::reopenedStoreKeepsEverything()
{
    m_store->setDiscussions({{QStringLiteral("d5"), QStringLiteral("大一班家长群")}});
    // Conversation type 2 is the discussion type here, matching d5.
    m_store->addReceived({incoming(QStringLiteral("1"), 2, QStringLiteral("d5"), QStringLiteral("501"), 1)});
    // While closed, queries return empty results.
    m_store->close();
    QVERIFY(m_store->conversations().isEmpty()); // closed: nothing on show
    QVERIFY(m_store->open(m_dir->filePath(QStringLiteral("Chat"))));
    // Unread counts and discussion names survive closing and reopening the same folder.
    QCOMPARE(m_store->totalUnreadCount(), 1);
    QCOMPARE(m_store->discussionName(QStringLiteral("d5")), QStringLiteral("大一班家长群"));
    // The database file must not be readable by group or others.
    const QFile::Permissions perms = QFile::permissions(m_dir->filePath(QStringLiteral("Chat/messages.db")));
    QVERIFY(!(perms & (QFile::ReadOther | QFile::ReadGroup)));
}

// A store written before the service's times were checked: conversation
// 501 has an earlier message (read) and, last, one at the time under test
// (unread); conversation 601 has only one at that time. The conversations'
// rows are what the store wrote with them.
void TestImMessageStore::storedTimesAreCheckedAsRead_data()
{
    // Each row pairs a stored time with whether the store must treat it as readable. The bounds
    // ±ImTime::kMaxMs are themselves readable.
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("readable");
    QTest::newRow("an ordinary time") << qint64(1700000000000) << true;
    QTest::newRow("the earliest readable") << -ImTime::kMaxMs << true;
    QTest::newRow("the latest readable") << ImTime::kMaxMs << true;
    QTest::newRow("just before the earliest") << -ImTime::kMaxMs - 1 << false;
    QTest::newRow("just after the latest") << ImTime::kMaxMs + 1 << false;
    QTest::newRow("the least 64 bits hold") << std::numeric_limits<qint64>::min() << false;
    QTest::newRow("the most 64 bits hold") << std::numeric_limits<qint64>::max() << false;
}

void TestImMessageStore::storedTimesAreCheckedAsRead()
{
    QFETCH(qint64, time);
    QFETCH(bool, readable);
    const int P = ImConversationType::Private;
    const QString folder = m_dir->filePath(QStringLiteral("Chat"));
    // The store is closed so that rows can be written into its database with plain sqlite3,
    // without the store's checks. It is reopened afterwards.
    m_store->close();
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(folder + QStringLiteral("/messages.db")).constData(), &db), SQLITE_OK);
    const QByteArray t = QByteArray::number(time);
    // Messages 1, 2 and 3 as the store's table expects them. For 501, last_time uses SQLite's
    // scalar max: with time -ImTime::kMaxMs it is 1000, while last_id still names message 2.
    const QByteArray rows =
        "INSERT INTO messages (id, uid, conv_type, target, sender, outgoing, kind, content, sent_time, status, unread) "
        "VALUES (1, 'a', 1, '501', '501', 0, 'text', 'earlier', 1000, 3, 0), "
        "(2, 'b', 1, '501', '501', 0, 'text', 'at the time', " +
        t +
        ", 3, 1), "
        "(3, 'c', 1, '601', '601', 0, 'text', 'alone', " +
        t +
        ", 3, 1); "
        "INSERT INTO conversations (conv_type, target, last_id, last_time) "
        "VALUES (1, '501', 2, max(1000, " +
        t + ")), (1, '601', 3, " + t + ");";
    char *error = nullptr;
    const int written = sqlite3_exec(db, rows.constData(), nullptr, nullptr, &error);
    // Copies the error text before sqlite3_free; it stays empty when there is none.
    const QByteArray why(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked only after the database is closed, so a failed insert does not leave it open.
    QVERIFY2(written == SQLITE_OK, why.constData());
    QVERIFY(m_store->open(folder));

    // Each message read, marked when its time is not readable.
    const auto contents = [](const QList<ImMessage> &messages) {
        QStringList list;
        for (const ImMessage &m : messages)
            list << m.content + (ImTime::isReadable(m.sentTime) ? QString() : QStringLiteral(" (unreadable)"));
        return list;
    };
    // An unreadable message 2 is left out of every list, while message 1 always stays.
    const QStringList shown = readable ? QStringList{QStringLiteral("earlier"), QStringLiteral("at the time")}
                                       : QStringList{QStringLiteral("earlier")};
    QCOMPARE(contents(m_store->latestMessages(P, QStringLiteral("501"), 20)), shown);
    QCOMPARE(contents(m_store->messagesAfter(P, QStringLiteral("501"), 0)), shown);
    // When time is unreadable, message 2 cannot be fetched and its unread flag is not counted.
    // When readable, the total is 2: one in 501 and one in 601.
    QCOMPARE(m_store->message(2).has_value(), readable);
    QCOMPARE(m_store->unreadCount(P, QStringLiteral("501")), readable ? 1 : 0);
    QCOMPARE(m_store->totalUnreadCount(), readable ? 2 : 0);

    // Each conversation: its latest message and its time, newest first.
    QStringList listed;
    for (const ImConversation &c : m_store->conversations())
        listed << QStringLiteral("%1:%2 at %3, %4 unread")
                      .arg(c.targetId, c.latestMessage.content)
                      .arg(c.sentTime)
                      .arg(c.unreadMessageCount);
    const QString alone = QStringLiteral("601:alone at %1, 1 unread").arg(time);
    // 501's listed time is max(1000, time), as written into its conversation row.
    const QString last = QStringLiteral("501:at the time at %1, 1 unread").arg(std::max<qint64>(1000, time));
    // For time below 1000, 501 at 1000 is newer than 601. For example, with time -ImTime::kMaxMs,
    // 501 comes first.
    if (!readable) // 601 has nothing readable left; 501 shows its earlier message, at its time
        QCOMPARE(listed, QStringList{QStringLiteral("501:earlier at 1000, 0 unread")});
    else if (time >= 1000) // at the same time: the later row first
        QCOMPARE(listed, (QStringList{alone, last}));
    else
        QCOMPARE(listed, (QStringList{last, alone}));
}

// A store of many messages, one of the teacher's left sending among them
// (the app ended before its answer came): opening it and turning that one
// failed reads a small part of the file, not every message, and so does a
// store written before the store could find them without reading them all,
// from its second opening on.
void TestImMessageStore::openingFindsMessagesLeftSendingWithoutReadingTheRest()
{
    const int P = ImConversationType::Private;
    const QString folder = m_dir->filePath(QStringLiteral("Many"));
    ImMessage ours;
    ours.conversationType = P;
    ours.targetId = QStringLiteral("501");
    ours.senderUserId = QStringLiteral("100001");
    ours.content = QStringLiteral("明天见");
    // Time of the outgoing message; filled messages come after it by their index.
    ours.sentTime = 1'700'000'000'000;
    // Adds count messages to 40 private conversations, p0 to p39, in addReceived batches of at
    // most 500. The long text makes each row large, so 20000 of them pass the size check below.
    const auto fill = [&](ImMessageStore &store, int first, int count) {
        QList<ImMessage> batch;
        for (int i = first; i < first + count; ++i) {
            batch << incoming(QString::number(i), P, QStringLiteral("p%1").arg(i % 40),
                              QStringLiteral("p%1").arg(i % 40), 1'700'000'000'000 + i,
                              QStringLiteral("消息 %1：明天上午九点在操场集合，请家长提前安排好接送。").arg(i));
            if (batch.size() == 500)
                store.addReceived(std::exchange(batch, {}));
        }
        store.addReceived(batch);
    };
    {
        // In its own scope, so this store closes before the file is measured and the counted
        // openings begin.
        ImMessageStore store;
        QVERIFY(store.open(folder));
        fill(store, 0, 10000);
        // Stored between the two halves and never marked sent, so it is left Sending when the
        // store closes.
        QVERIFY(store.addOutgoing(ours));
        fill(store, 10000, 10000);
    }
    const QString path = folder + QStringLiteral("/messages.db");
    const qint64 fileSize = QFileInfo(path).size();
    // The file must exceed 2 MiB, so a tenth of it is a tight bound.
    QVERIFY2(fileSize > 2 * 1024 * 1024, qPrintable(QString::number(fileSize)));

    // From here, databases opened through the default file layer have their reads counted.
    CountedReads counted;
    // Resets the count after constructing the store and before opening it, so opening and
    // failUnsent are measured and the later latestMessages is not. Returns -1 if opening fails, -2
    // if the count turned or the shown status is wrong, and otherwise the bytes read.
    const auto openAndFail = [&](int expected) {
        ImMessageStore store;
        CountedReads::reset();
        if (!store.open(folder))
            return qint64(-1);
        const int turned = store.failUnsent();
        const qint64 read = CountedReads::bytesRead();
        const QList<ImMessage> shown = store.latestMessages(P, QStringLiteral("501"), 1);
        if (turned != expected || shown.size() != 1 || shown.first().status != ImSentStatus::Failed)
            return qint64(-2);
        return read;
    };
    const qint64 read = openAndFail(1);
    // Opening and failing the one unsent message must read under a tenth of the file.
    QVERIFY2(read >= 0 && read < fileSize / 10, qPrintable(QStringLiteral("%1 of %2").arg(read).arg(fileSize)));

    // An older store: only the tables, none of their indexes.
    {
        // Drops every index that has SQL text. Indexes that SQLite makes for constraints have none
        // and cannot be dropped, so the query skips them.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_stmt *names = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", -1,
                                    &names, nullptr),
                 SQLITE_OK);
        QList<QByteArray> indexes;
        while (sqlite3_step(names) == SQLITE_ROW)
            indexes << reinterpret_cast<const char *>(sqlite3_column_text(names, 0));
        sqlite3_finalize(names);
        // At least one index must exist; otherwise the older store is not older at all.
        QVERIFY(!indexes.isEmpty());
        for (const QByteArray &name : std::as_const(indexes))
            QCOMPARE(sqlite3_exec(db, ("DROP INDEX \"" + name + '"').constData(), nullptr, nullptr, nullptr),
                     SQLITE_OK);
        sqlite3_close(db);
    }
    {
        // A new Sending message for the next opening to turn Failed. The earlier one is already
        // Failed, so 1 is expected.
        ImMessageStore store;
        QVERIFY(store.open(folder));
        QVERIFY(store.addOutgoing(ours));
    }
    // The first opening after the indexes are dropped only has to succeed; its reads are not
    // bounded.
    QVERIFY(openAndFail(1) >= 0); // it finds its way once
    {
        ImMessageStore store;
        QVERIFY(store.open(folder));
        QVERIFY(store.addOutgoing(ours));
    }
    // The second opening must again read under a tenth of the file.
    const qint64 again = openAndFail(1);
    QVERIFY2(again >= 0 && again < fileSize / 10, qPrintable(QStringLiteral("%1 of %2").arg(again).arg(fileSize)));
}

QTEST_GUILESS_MAIN(TestImMessageStore)
#include "tst_immessagestore.moc"
