/*
 * Serves the teacher's library. It makes the demo media files and their rows, then answers the
 * list, category, search, favourite and download actions from them. One file can back several
 * items. itemBytes adds a trailer naming the item whenever the item is not the file's own.
 * itemDigest caches the MD5 and size of exactly those bytes, so the lists match what a download
 * sends. Seeding runs once on a background thread started by startSeeding, and every installed
 * action calls waitUntilReady first. File bytes and digests sit in process-wide hashes behind one
 * mutex.
 */
#include "LibraryActions.h"

#include "LibraryCatalogue.h"
#include "LibraryMedia.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Subfolder of the data folder that holds every item's file.
const char *const kFolder = "library";

// One demo item: its category ids as text, its album (stored as cate3_name), its age group, and
// how its file is made.
struct DemoItem
{
    const char *name;
    const char *cate1;
    const char *cate2;
    const char *album;
    const char *age; // "1" … "4"
    const char *suffix;
    const char *file; // the stored file's name
    bool online;      // has a fileUrl
    QColor colour;
    // Used only for mp4 and mov clips. The mp3 files take their length from their tune's notes.
    int seconds = 4; // clips and tunes
};

// Ids come from the list position as 1001 + index, so reordering the list changes ids, including
// the seeded favourites 1002 and 1009 and the download 1004. file must be unique, because the
// column is UNIQUE.
QList<DemoItem> demoItems()
{
    return {
        {"睡前小夜曲", "4", "41", "睡前音乐", "1", "mp3", "lullaby.mp3", true, QColor(90, 110, 200)},
        {"洗手歌", "4", "41", "生活习惯", "2", "mp4", "wash-hands.mp4", true, QColor(0, 160, 200)},
        {"亲子手指操", "4", "42", "亲子游戏", "3", "mov", "finger-play.mov", true, QColor(240, 140, 70)},
        {"营养早餐搭配", "4", "41", "健康饮食", "4", "jpg", "breakfast.jpg", true, QColor(120, 190, 90)},
        {"如何应对孩子哭闹", "4", "42", "情绪管理", "1", "html", "crying.html", true, QColor(200, 100, 150)},
        {"摇篮曲", "4", "41", "睡前音乐", "3", "mp3", "cradle.mp3", false, QColor(70, 90, 160)},
        {"春天的颜色", "4", "42", "亲子游戏", "2", "jpg", "spring.jpg", true, QColor(250, 180, 60)},
        {"儿歌 01", "4", "41", "儿歌精选", "4", "mp3", "儿歌 01.mp3", true, QColor(230, 90, 90)},
        {"绘本教学示范课", "5", "51", "教学案例", "4", "mp4", "picture-book.mp4", true, QColor(110, 80, 170), 20},
        {"区角活动观察记录", "5", "52", "观察记录", "3", "jpg", "corner.jpg", true, QColor(60, 150, 120)},
        {"教研活动方案", "5", "52", "教研活动", "2", "html", "plan.html", true, QColor(140, 140, 60)},
        {"音乐律动课堂", "5", "51", "音乐活动", "1", "mp3", "rhythm.mp3", true, QColor(230, 120, 40)},
        {"科学小实验", "5", "51", "科学活动", "2", "mov", "science.mov", true, QColor(40, 130, 200)},
        {"户外游戏组织", "5", "52", "户外活动", "3", "mp4", "outdoor.mp4", true, QColor(80, 170, 80)},
    };
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

QString folder(const QString &dataDir)
{
    return QDir(dataDir).filePath(QString::fromLatin1(kFolder));
}

// "2.2M", "850K": the size as the lists show it.
QString sizeText(qint64 bytes)
{
    // For example, 2,306,867 bytes gives "2.2M" and 870,400 bytes gives "850K". Anything from 0 to
    // 1024 bytes shows as "1K", and 1,048,575 bytes shows as "1024K".
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QLatin1Char('M');
    return QString::number(std::max<qint64>(1, (bytes + 1023) / 1024)) + QLatin1Char('K');
}

QList<int> tuneFor(int index)
{
    static const QList<QList<int>> tunes = {
        {67, 64, 64, 0, 65, 62, 62, 0, 60, 62, 64, 65, 67, 67, 67, 0},
        {60, 60, 67, 67, 69, 69, 67, 0, 65, 65, 64, 64, 62, 62, 60, 0},
        {64, 62, 60, 62, 64, 64, 64, 0, 62, 62, 62, 0, 64, 67, 67, 0},
        {72, 71, 69, 67, 65, 64, 62, 60, 62, 64, 65, 67, 69, 71, 72, 0},
    };
    // The index is the item's list position, taken modulo the four tunes. The mp3 items at
    // positions 0, 5, 7 and 11 get tunes 0, 1, 3 and 3.
    return tunes.at(index % tunes.size());
}

// Makes one item's file; its bytes, or empty on failure.
QByteArray makeFile(const DemoItem &item, int index, const QString &path)
{
    const QString suffix = QString::fromLatin1(item.suffix);
    const QString title = u8(item.name);
    QByteArray bytes;
    // mp3, jpg and html files are built in memory and written below. Any other suffix (mp4, mov)
    // is written straight to path by writeClip and read back.
    if (suffix == QLatin1String("mp3")) {
        bytes = LibraryMedia::mp3Tune(tuneFor(index), 380);
    } else if (suffix == QLatin1String("jpg")) {
        bytes = LibraryMedia::jpeg(title, item.colour);
    } else if (suffix == QLatin1String("html")) {
        bytes = LibraryMedia::htmlPage(title, QStringLiteral("%1：给老师和家长的小建议。").arg(title),
                                       LibraryMedia::jpeg(title, item.colour, 480, 320));
    } else {
        if (!LibraryMedia::writeClip(path, suffix, title, item.colour, item.seconds))
            return {};
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QFile f(path);
    // Empty bytes, a file that will not open, or a short write all count as failure. seedIfEmpty
    // then reports the file and gives up.
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return bytes;
}

// The suffix must match exactly in lower case. Anything else is sent as octet-stream.
QByteArray contentType(const QString &suffix)
{
    if (suffix == QLatin1String("mp3"))
        return "audio/mpeg";
    if (suffix == QLatin1String("mp4"))
        return "video/mp4";
    if (suffix == QLatin1String("mov"))
        return "video/quicktime";
    if (suffix == QLatin1String("jpg"))
        return "image/jpeg";
    if (suffix == QLatin1String("html"))
        return "text/html;charset=UTF-8";
    return "application/octet-stream";
}

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// The address a file is served at. Its name goes in escaped, so a name with
// a blank gives "%20" in the address. The item's id goes with it: the
// catalogue's items share their files, and a play counts for the item played.
QString fileUrl(const SandboxServer &server, const SandboxStore::Row &row)
{
    // Items with online 0 give an empty fileUrl.
    if (row.value(QStringLiteral("online")).toInt() == 0)
        return QString();
    // toPercentEncoding works on the name's UTF-8 bytes, so non-ASCII characters are escaped too.
    // For example, file "a b.mp3" of item 1008 gives the base address, the action path, then
    // file=a%20b.mp3&libId=1008.
    return server.baseUrl() + QStringLiteral("/velmora/mobile/Common.action?libraryFile&file=") +
           QString::fromLatin1(QUrl::toPercentEncoding(text(row, "file"))) + QStringLiteral("&libId=") +
           text(row, "id");
}

// One more play of an item, wherever it is kept.
void countPlay(SandboxStore &store, const QVariant &id)
{
    // Both tables are updated. One that does not hold the id changes no row.
    store.exec("UPDATE library_item SET open_times = open_times + 1 WHERE id = ?", {id});
    store.exec("UPDATE library_browse SET open_times = open_times + 1 WHERE id = ?", {id});
}

// Every list query selects these columns through the alias i, so itemJson finds the same fields in
// each row.
const char *const kItemColumns = "i.id, i.name, i.cate3_name, i.open_times, i.suffix, i.md5, i.size, i.file, i.online";

// The catalogue's items (the listen, look and learn tabs) take their files
// from the library's items. So that every item is a file of its own on the
// device (a downloaded item is one whose file is there), an item that is not
// its file's own item is sent as the file's bytes followed by a trailer
// naming it, of a kind its players pass over: an ID3v1 tag after an MP3, a
// "free" box after an MP4 or MOV, a comment after a page, text after the end
// of a JPEG.
QByteArray trailer(const QString &suffix, qint64 id)
{
    // The text ends with the item's id, so two items of one file differ in their bytes and
    // therefore in their MD5.
    const QByteArray name = "velmora library item " + QByteArray::number(id);
    const QString type = suffix.toLower();
    if (type == QLatin1String("mp3")) {
        // An ID3v1 tag is 128 bytes: "TAG", a 30-byte title (the name, padded or cut), 30+30+4+30
        // zero bytes, and one genre byte.
        QByteArray tag = "TAG" + name.leftJustified(30, '\0', true);
        tag += QByteArray(30 + 30 + 4 + 30, '\0');
        tag += char(0xff); // no genre
        return tag;
    }
    if (type == QLatin1String("mp4") || type == QLatin1String("mov")) {
        // The box size is a big-endian 32-bit count that covers the 8-byte header and the name. A
        // 25-byte name gives 33.
        const quint32 size = quint32(8 + name.size());
        QByteArray box;
        for (int shift = 24; shift >= 0; shift -= 8)
            box += char((size >> shift) & 0xff);
        return box + "free" + name;
    }
    if (type == QLatin1String("html"))
        return "\n<!-- " + name + " -->\n";
    // jpg and any other suffix get the name on its own line after the file's data.
    return "\n" + name + "\n";
}

// The bytes of the library's files, read once; the MD5 and size of each
// item's own bytes, made once. Handlers run on several threads.
QMutex g_filesMutex;
// g_fileBytes is keyed by file name and g_itemDigests by item id. Entries are only ever added,
// never removed.
QHash<QString, QByteArray> g_fileBytes;
QHash<qint64, QPair<QString, qint64>> g_itemDigests;

// The bytes a download of the item sends: its file's, with the item's
// trailer unless the item is the file's own. Null when the file is missing.
std::optional<QByteArray> itemBytes(const SandboxServer &server, SandboxStore &store, qint64 id, const QString &file,
                                    const QString &suffix)
{
    // The bytes are copied out under the lock, and the owner query below runs after it is
    // released.
    QByteArray bytes;
    {
        QMutexLocker lock(&g_filesMutex);
        auto it = g_fileBytes.constFind(file);
        if (it == g_fileBytes.cend()) {
            QFile f(QDir(folder(server.dataDir())).filePath(file));
            // A missing file is not cached, so a later call tries to read it again.
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            it = g_fileBytes.insert(file, f.readAll());
        }
        bytes = *it;
    }
    // file is UNIQUE in library_item, so at most one row owns it. An item from any other table, or
    // a file with no owner, gets the trailer.
    const auto owner = store.one("SELECT id FROM library_item WHERE file = ?", {file});
    if (owner && owner->value(QStringLiteral("id")).toLongLong() == id)
        return bytes;
    return bytes + trailer(suffix, id);
}

// The item's fileMd5 and size: those of the bytes its download sends.
QPair<QString, qint64> itemDigest(const SandboxServer &server, SandboxStore &store, const SandboxStore::Row &row)
{
    // The cache is checked first. On a miss, the digest is computed outside the lock, so two
    // threads may both compute it and store the same value.
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    {
        QMutexLocker lock(&g_filesMutex);
        if (const auto it = g_itemDigests.constFind(id); it != g_itemDigests.cend())
            return *it;
    }
    const std::optional<QByteArray> bytes = itemBytes(server, store, id, text(row, "file"), text(row, "suffix"));
    if (!bytes)
        return {text(row, "md5"), row.value(QStringLiteral("size")).toLongLong()};
    const QPair<QString, qint64> digest{
        QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex()), qint64(bytes->size())};
    QMutexLocker lock(&g_filesMutex);
    g_itemDigests.insert(id, digest);
    return digest;
}

// One item entry. Ids and play counts go out as numbers, as the school's
// server sends them.
QJsonObject itemJson(const SandboxServer &server, SandboxStore &store, const SandboxStore::Row &row, bool favoured)
{
    // fileSize comes from the bytes actually sent, so a trailer's extra bytes are counted in it.
    const QPair<QString, qint64> digest = itemDigest(server, store, row);
    return QJsonObject{
        {QStringLiteral("libId"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("libName"), text(row, "name")},
        {QStringLiteral("cate3Name"), text(row, "cate3_name")},
        {QStringLiteral("openTimes"), row.value(QStringLiteral("open_times")).toLongLong()},
        {QStringLiteral("fileSuffix"), text(row, "suffix")},
        {QStringLiteral("fileMd5"), digest.first},
        {QStringLiteral("fileSize"), sizeText(digest.second)},
        {QStringLiteral("isFavoured"), favoured ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("fileUrl"), fileUrl(server, row)},
    };
}

bool isFavoured(SandboxStore &store, const QString &teacherId, qint64 libId)
{
    return store.one("SELECT 1 FROM library_favour WHERE teacher_id = ? AND lib_id = ?", {teacherId, libId})
        .has_value();
}

QJsonArray itemsOf(SandboxServer::Call &call, const QList<SandboxStore::Row> &rows)
{
    QJsonArray items;
    // Each row makes one favourite query for this teacher.
    for (const auto &row : rows)
        items.append(itemJson(call.server, call.store, row,
                              isFavoured(call.store, call.teacherId, row.value(QStringLiteral("id")).toLongLong())));
    return items;
}

// getLibraryByCate2: the items of a top-level category; cate2Id "0" means
// all its second-level categories, ageCate "5" all age groups.
QJsonObject libraryByCate2(SandboxServer::Call &call)
{
    const QString cate1 = call.param(QStringLiteral("cate1Id"));
    const QString cate2 = call.param(QStringLiteral("cate2Id"));
    const QString age = call.param(QStringLiteral("ageCate"));
    // Each filter's value is bound twice: once to test for "any", once to match. For example,
    // cate1 "4", cate2 "41", age "5" gives every item of 41 in any age group.
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns +
                           " FROM library_all i WHERE i.cate1_id = ? AND (? IN ('', '0') OR i.cate2_id = ?) "
                           "AND (? IN ('', '5') OR i.age_cate = ?) ORDER BY i.id";
    const auto rows = call.store.query(sql.constData(), {cate1, cate2, cate2, age, age});
    return SandboxServer::reply("0", {{QStringLiteral("libraryList"), itemsOf(call, rows)}});
}

QJsonObject favouredList(SandboxServer::Call &call)
{
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns +
                           " FROM library_favour f JOIN library_all i ON i.id = f.lib_id WHERE f.teacher_id = ? "
                           "ORDER BY f.rowid";
    return SandboxServer::reply(
        "0", {{QStringLiteral("libraryList"), itemsOf(call, call.store.query(sql.constData(), {call.teacherId}))}});
}

QJsonObject downloadedList(SandboxServer::Call &call)
{
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns +
                           " FROM library_download d JOIN library_all i ON i.id = d.lib_id WHERE d.teacher_id = ? "
                           "ORDER BY d.rowid";
    return SandboxServer::reply(
        "0", {{QStringLiteral("libraryList"), itemsOf(call, call.store.query(sql.constData(), {call.teacherId}))}});
}

std::optional<qint64> libId(const SandboxServer::Call &call)
{
    bool ok = false;
    // A libId that is not a number, or that no row in library_all has, gives nothing.
    const qint64 id = call.param(QStringLiteral("libId")).toLongLong(&ok);
    if (!ok || !call.store.one("SELECT id FROM library_all WHERE id = ?", {id}))
        return std::nullopt;
    return id;
}

// favourLibrary: isDeleted "0" adds the item to the favourites, "1" removes it.
QJsonObject favour(SandboxServer::Call &call)
{
    const std::optional<qint64> id = libId(call);
    const QString deleted = call.param(QStringLiteral("isDeleted"));
    // Any isDeleted other than "0" or "1" is refused. Favouring twice is ignored, and removing an
    // absent favourite still answers "0".
    if (!id || (deleted != QLatin1String("0") && deleted != QLatin1String("1")))
        return SandboxServer::reply("10002");
    if (deleted == QLatin1String("0"))
        call.store.exec("INSERT OR IGNORE INTO library_favour (teacher_id, lib_id) VALUES (?, ?)",
                        {call.teacherId, *id});
    else
        call.store.exec("DELETE FROM library_favour WHERE teacher_id = ? AND lib_id = ?", {call.teacherId, *id});
    return SandboxServer::reply("0");
}

// Sends a stored file (SandboxServer::sendFile: whole, or the range asked
// for), or 404. True for a fetch from the file's start.
bool sendFile(SandboxServer::Call &call, const SandboxStore::Row &row, httplib::Response &res)
{
    // The stored file's own bytes are sent, with no trailer added, whichever item the address
    // names.
    QFile file(QDir(folder(call.server.dataDir())).filePath(text(row, "file")));
    if (!file.open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
        return false;
    }
    return SandboxServer::sendFile(call.request, res, file.readAll(), contentType(text(row, "suffix")));
}

void download(SandboxServer::Call &call, httplib::Response &res)
{
    const std::optional<qint64> id = libId(call);
    // A bad libId and an unknown item both end up with no row here.
    const auto row = id ? call.store.one("SELECT file, suffix FROM library_all WHERE id = ?", {*id}) : std::nullopt;
    const std::optional<QByteArray> bytes =
        row ? itemBytes(call.server, call.store, *id, text(*row, "file"), text(*row, "suffix")) : std::nullopt;
    if (!bytes) {
        res.status = 404;
        // The message tells an unknown item apart from a missing file.
        res.set_content(row ? "no such file" : "no such item", "text/plain");
        return;
    }
    // A fetch from the start counts as one play and one download; the later
    // pieces a player asks for as it seeks do not.
    if (!SandboxServer::sendFile(call.request, res, *bytes, contentType(text(*row, "suffix"))))
        return;
    // INSERT OR IGNORE keeps each item in the teacher's download list only once.
    countPlay(call.store, *id);
    call.store.exec("INSERT OR IGNORE INTO library_download (teacher_id, lib_id) VALUES (?, ?)", {call.teacherId, *id});
}

// The fileUrl of an item: its file by name, to anyone. The play counts for
// the item the address names, else for the file's own item.
void serveFile(SandboxServer::Call &call, httplib::Response &res)
{
    const QString file = call.param(QStringLiteral("file"));
    // Access is Anyone, and no teacher id is read. For example, with the address's libId and file
    // both naming an online item, the play counts for that item. If libId is missing or does not
    // fit, the file's own library_item row is used.
    auto row = call.store.one("SELECT id, file, suffix FROM library_all WHERE id = ? AND file = ? AND online = 1",
                              {call.param(QStringLiteral("libId")).toLongLong(), file});
    if (!row)
        row = call.store.one("SELECT id, file, suffix FROM library_item WHERE file = ? AND online = 1", {file});
    if (!row) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
        return;
    }
    if (sendFile(call, *row, res))
        countPlay(call.store, row->value(QStringLiteral("id")));
}

// getCagetInfo: the second-level categories of a top-level one, each with
// its albums, in their order.
QJsonObject categoryTree(SandboxServer::Call &call)
{
    QJsonArray cate2s;
    // One album query runs for each second-level category, and both levels are ordered by pos.
    for (const auto &cate2 : call.store.query("SELECT id, name FROM library_cate2 WHERE cate1_id = ? ORDER BY pos",
                                              {call.param(QStringLiteral("cate1Id"))})) {
        QJsonArray cate3s;
        for (const auto &cate3 : call.store.query("SELECT id, name FROM library_cate3 WHERE cate2_id = ? ORDER BY pos",
                                                  {cate2.value(QStringLiteral("id"))}))
            cate3s.append(QJsonObject{{QStringLiteral("cate3Id"), text(cate3, "id")},
                                      {QStringLiteral("cate3Name"), text(cate3, "name")}});
        cate2s.append(QJsonObject{{QStringLiteral("cate2Id"), text(cate2, "id")},
                                  {QStringLiteral("cate2Name"), text(cate2, "name")},
                                  {QStringLiteral("cate3List"), cate3s}});
    }
    return SandboxServer::reply("0", {{QStringLiteral("cate2List"), cate2s}});
}

// getLibraryByCate3: the items of one album; cate1Id and cate2Id "0" (or
// empty) mean any, ageCate "5" all age groups.
QJsonObject libraryByCate3(SandboxServer::Call &call)
{
    const QString cate1 = call.param(QStringLiteral("cate1Id"));
    const QString cate2 = call.param(QStringLiteral("cate2Id"));
    const QString age = call.param(QStringLiteral("ageCate"));
    const QByteArray sql = QByteArray("SELECT ") + kItemColumns +
                           " FROM library_all i WHERE i.cate3_id = ? AND (? IN ('', '0') OR i.cate1_id = ?) "
                           "AND (? IN ('', '0') OR i.cate2_id = ?) AND (? IN ('', '5') OR i.age_cate = ?) "
                           "ORDER BY i.id";
    const auto rows = call.store.query(sql.constData(),
                                       {call.param(QStringLiteral("cate3Id")), cate1, cate1, cate2, cate2, age, age});
    return SandboxServer::reply("0", {{QStringLiteral("libraryList"), itemsOf(call, rows)}});
}

// getSearchResults: albums and items whose names hold the word (as text,
// no wildcards), each album with its number of items. Every search counts
// towards the hot topics.
QJsonObject searchResults(SandboxServer::Call &call)
{
    // A blank word answers empty lists without being counted as a search.
    const QString word = call.param(QStringLiteral("topicName")).trimmed();
    if (word.isEmpty())
        return SandboxServer::reply(
            "0", {{QStringLiteral("cate3List"), QJsonArray()}, {QStringLiteral("libraryList"), QJsonArray()}});
    // The first search for a word stores count 1, and each repeat adds one. This relies on name
    // being unique in library_topic.
    call.store.exec("INSERT INTO library_topic (name, count) VALUES (?, 1) "
                    "ON CONFLICT(name) DO UPDATE SET count = count + 1",
                    {word});
    QJsonArray albums;
    for (const auto &album :
         call.store.query("SELECT c.id, c.name, (SELECT COUNT(*) FROM library_browse b WHERE b.cate3_id = c.id) AS n "
                          "FROM library_cate3 c WHERE instr(c.name, ?) > 0 ORDER BY c.cate2_id, c.pos",
                          {word}))
        albums.append(QJsonObject{{QStringLiteral("cate3Id"), text(album, "id")},
                                  {QStringLiteral("cate3Name"), text(album, "name")},
                                  {QStringLiteral("libraryCount"), album.value(QStringLiteral("n")).toLongLong()}});
    const QByteArray sql =
        QByteArray("SELECT ") + kItemColumns + " FROM library_all i WHERE instr(i.name, ?) > 0 ORDER BY i.id";
    return SandboxServer::reply(
        "0", {{QStringLiteral("cate3List"), albums},
              {QStringLiteral("libraryList"), itemsOf(call, call.store.query(sql.constData(), {word}))}});
}

// getHottestLibrarySearchTopics: the ten words searched most.
QJsonObject hotTopics(SandboxServer::Call &call)
{
    QJsonArray topics;
    for (const auto &topic :
         call.store.query("SELECT name, count FROM library_topic ORDER BY count DESC, name LIMIT 10"))
        topics.append(QJsonObject{{QStringLiteral("topicName"), text(topic, "name")},
                                  {QStringLiteral("count"), topic.value(QStringLiteral("count")).toLongLong()}});
    return SandboxServer::reply("0", {{QStringLiteral("topicList"), topics}});
}

} // namespace

bool LibraryActions::seedIfEmpty(SandboxStore &store, const QString &dataDir)
{
    // The library's own tables are created here if missing. The catalogue's tables are left to
    // LibraryCatalogue.
    store.exec("CREATE TABLE IF NOT EXISTS library_item (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
               "cate1_id TEXT NOT NULL, cate2_id TEXT NOT NULL, cate3_name TEXT NOT NULL, age_cate TEXT NOT NULL, "
               "suffix TEXT NOT NULL, file TEXT NOT NULL UNIQUE, md5 TEXT NOT NULL, size INTEGER NOT NULL, "
               "online INTEGER NOT NULL, open_times INTEGER NOT NULL DEFAULT 0)");
    store.exec("CREATE TABLE IF NOT EXISTS library_favour (teacher_id TEXT NOT NULL, lib_id INTEGER NOT NULL, "
               "PRIMARY KEY (teacher_id, lib_id))");
    store.exec("CREATE TABLE IF NOT EXISTS library_download (teacher_id TEXT NOT NULL, lib_id INTEGER NOT NULL, "
               "PRIMARY KEY (teacher_id, lib_id))");
    // false here means already seeded, not failure. startSeeding tells the two apart by looking
    // for an item row.
    if (store.one("SELECT id FROM library_item LIMIT 1"))
        return false;

    const QString dir = folder(dataDir);
    if (!QDir().mkpath(dir))
        return false;
    struct Made
    {
        QString md5;
        qint64 size = 0;
    };
    const QList<DemoItem> items = demoItems();
    // The files are independent: two makers share them, which keeps a
    // sandbox starting on a busy machine from taking every core.
    QList<Made> made(items.size());
    {
        // Each maker takes the next free index through next++, so every item is made exactly once
        // and each made[i] is written by one thread only.
        std::atomic<int> next{0};
        std::vector<std::thread> makers;
        for (int t = 0; t < 2; ++t) {
            makers.emplace_back([&] {
                for (int i = next++; i < items.size(); i = next++) {
                    const QByteArray bytes = makeFile(items.at(i), i, QDir(dir).filePath(u8(items.at(i).file)));
                    if (!bytes.isEmpty())
                        made[i] = {
                            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                            qint64(bytes.size())};
                }
            });
        }
        for (std::thread &maker : makers)
            maker.join();
    }
    for (int i = 0; i < items.size(); ++i) {
        // An empty md5 marks a file that was not made. One such file stops the seed before any row
        // is written.
        if (made.at(i).md5.isEmpty()) {
            SandboxServer::say(QStringLiteral("could not make the library file %1").arg(u8(items.at(i).file)));
            return false;
        }
    }
    return store.transaction([&] {
        for (int i = 0; i < items.size(); ++i) {
            const DemoItem &item = items.at(i);
            // Ids are 1001 + position, matching the numbers used in the seeded favourites and
            // download just below.
            store.exec("INSERT INTO library_item (id, name, cate1_id, cate2_id, cate3_name, age_cate, suffix, file, "
                       "md5, size, online, open_times) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {1001 + i, u8(item.name), u8(item.cate1), u8(item.cate2), u8(item.album), u8(item.age),
                        u8(item.suffix), u8(item.file), made.at(i).md5, made.at(i).size, item.online ? 1 : 0, 0});
        }
        // Only teachers already in the store get the favourites 1002 and 1009 and the download
        // 1004, so the teacher rows must be seeded first.
        for (const auto &teacher : store.query("SELECT id FROM teacher")) {
            const QVariant id = teacher.value(QStringLiteral("id"));
            store.exec("INSERT INTO library_favour (teacher_id, lib_id) VALUES (?, 1002), (?, 1009)", {id, id});
            store.exec("INSERT INTO library_download (teacher_id, lib_id) VALUES (?, 1004)", {id});
        }
        return true;
    });
}

// Nothing is made here. The seeding thread starts on the first startSeeding call.
LibraryActions::LibraryActions(SandboxStore &store, const QString &dataDir) : m_store(store), m_dataDir(dataDir)
{}

void LibraryActions::startSeeding()
{
    // m_started under the mutex makes sure only one seeding thread is ever started.
    std::lock_guard lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    m_seeding = std::thread([this] {
        bool ok = true;
        if (seedIfEmpty(m_store, m_dataDir))
            SandboxServer::say(QStringLiteral("made the library's demo files in %1").arg(folder(m_dataDir)));
        else
            ok = m_store.one("SELECT id FROM library_item LIMIT 1").has_value();
        // The catalogue is seeded only when the library's items exist, since its items take their
        // files from them.
        if (ok && LibraryCatalogue::seedIfEmpty(m_store))
            SandboxServer::say(QStringLiteral("made the library's listen, look and learn catalogue"));
        // m_ready and m_ok are set under the mutex before notifying, so a waiter's predicate sees
        // both.
        std::lock_guard done(m_mutex);
        m_ready = true;
        m_ok = ok;
        m_done.notify_all();
    });
}

LibraryActions::~LibraryActions()
{
    // The destructor joins the thread so the seeding thread, which uses m_store, has finished
    // before the object goes away.
    if (m_seeding.joinable())
        m_seeding.join();
}

bool LibraryActions::waitUntilReady()
{
    // The first request starts seeding if nothing has yet. Once m_ready is set, later calls return
    // m_ok at once.
    startSeeding();
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_ready; });
    return m_ok;
}

void LibraryActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    // Every library action first waits for the catalogue.
    auto json = [this](QJsonObject (*handler)(SandboxServer::Call &)) {
        return [this, handler](SandboxServer::Call &call) {
            return waitUntilReady() ? handler(call) : SandboxServer::reply("10001");
        };
    };
    // Wraps a raw handler the same way, but answers HTTP 503 when seeding failed.
    auto raw = [this](void (*handler)(SandboxServer::Call &, httplib::Response &)) {
        return [this, handler](SandboxServer::Call &call, httplib::Response &res) {
            if (waitUntilReady()) {
                handler(call, res);
            } else {
                res.status = 503;
                res.set_content("the library could not be made", "text/plain");
            }
        };
    };
    server.addAction(QStringLiteral("Common.action?getLibraryByCate2"), A::SignedIn, E::Json, json(libraryByCate2));
    server.addAction(QStringLiteral("Common.action?getCagetInfo"), A::SignedIn, E::Json, json(categoryTree));
    server.addAction(QStringLiteral("Common.action?getLibraryByCate3"), A::SignedIn, E::Json, json(libraryByCate3));
    server.addAction(QStringLiteral("Common.action?getSearchResults"), A::SignedIn, E::Json, json(searchResults));
    server.addAction(QStringLiteral("Common.action?getHottestLibrarySearchTopics"), A::SignedIn, E::Json,
                     json(hotTopics));
    server.addAction(QStringLiteral("Common.action?favourLibrary"), A::SignedIn, E::Json, json(favour));
    server.addAction(QStringLiteral("Common.action?getFavouredLibraryList"), A::SignedIn, E::Json, json(favouredList));
    server.addAction(QStringLiteral("Common.action?getDownloadedLibraryList"), A::SignedIn, E::Json,
                     json(downloadedList));
    // A download needs a signed-in teacher, because download writes call.teacherId into
    // library_download.
    server.addRawAction(QStringLiteral("Common.action?downloadLibraryFile"), A::SignedIn, raw(download));
    // Anyone may fetch this address, because serveFile reads no teacher id.
    server.addRawAction(QStringLiteral("Common.action?libraryFile"), A::Anyone, raw(serveFile));
}
