/*
 * Creates the catalogue's tables and the view "library_all", then fills a fixed three-level
 * catalogue in one transaction, but only when no second-level category exists yet. The nested
 * catalogue() data drives the loops: each top-level entry gives its second-level categories with
 * album counts, a name pool that albums draw from in turn, and the library item ids whose files
 * the generated items reuse in rotation. Item ids run on from 2001 across all three tops. The
 * hot-topic counts are fixed pairs inserted at the end of the same transaction.
 */
#include "LibraryCatalogue.h"

#include "SandboxStore.h"

#include <QList>
#include <QString>

namespace {

// One second-level category: its name and how many albums it gets; zero gives a category with no
// albums.
struct Cate2
{
    const char *name;
    int albums;
};

struct Cate1
{
    // Used as cate1_id and as the prefix of each second-level id: top 3 with its first category
    // gives "31".
    int id;
    QList<Cate2> cate2s;
    QList<int> sources; // library items whose files the albums use
    QList<const char *> albumNames;
};

QList<Cate1> catalogue()
{
    return {
        {1,
         {{"儿歌", 9}, {"故事", 8}, {"古诗", 0}, {"英语儿歌", 3}, {"睡前音乐", 1}},
         {1001, 1006, 1008, 1012},
         {"小兔子乖乖", "两只老虎", "拔萝卜", "数鸭子", "小星星", "丢手绢", "找朋友", "蜗牛与黄鹂鸟", "上学歌",
          "三只小猪", "龟兔赛跑", "小红帽", "狼来了", "丑小鸭", "小马过河", "乌鸦喝水", "司马光砸缸"}},
        {2,
         {{"动画", 4}, {"绘本", 9}, {"科普", 2}, {"手工", 0}, {"舞蹈", 6}, {"安全教育", 1}},
         {1002, 1003, 1004, 1007, 1009, 1013, 1014},
         {"小猪佩奇", "海底小纵队", "好饿的毛毛虫", "猜猜我有多爱你", "大卫不可以", "我爸爸", "我妈妈", "彩虹色的花",
          "蚯蚓的日记", "月亮的味道", "小蓝和小黄", "恐龙世界", "太空探索", "兔子舞", "小苹果", "健康歌", "拍手操",
          "踏步走", "过马路"}},
        {3,
         {{"数学", 8}, {"语言", 5}, {"科学", 2}, {"艺术", 0}, {"社会", 12}},
         {1002, 1004, 1005, 1010, 1011, 1012, 1013},
         {"认识数字",   "十以内加法", "认识图形", "比大小",     "分类游戏", "认识时钟", "找规律",
          "数一数",     "拼音乐园",   "识字卡片", "看图说话",   "绕口令",   "讲故事",   "沉与浮",
          "磁铁的秘密", "我的家",     "好朋友",   "排队",       "礼貌用语", "垃圾分类", "交通标志",
          "节日习俗",   "职业体验",   "爱护环境", "社区里的人", "我会分享", "我不怕",   "轮流玩"}},
    };
}

// The catalogue's names are UTF-8 literals held as const char *, so they are converted here before
// they are bound as parameters.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

bool LibraryCatalogue::seedIfEmpty(SandboxStore &store)
{
    store.exec("CREATE TABLE IF NOT EXISTS library_cate2 (id TEXT PRIMARY KEY, cate1_id TEXT NOT NULL, "
               "name TEXT NOT NULL, pos INTEGER NOT NULL)");
    store.exec("CREATE TABLE IF NOT EXISTS library_cate3 (id TEXT PRIMARY KEY, cate2_id TEXT NOT NULL, "
               "name TEXT NOT NULL, pos INTEGER NOT NULL)");
    store.exec("CREATE TABLE IF NOT EXISTS library_browse (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
               "cate1_id TEXT NOT NULL, cate2_id TEXT NOT NULL, cate3_id TEXT NOT NULL, cate3_name TEXT NOT NULL, "
               "age_cate TEXT NOT NULL, source_id INTEGER NOT NULL, open_times INTEGER NOT NULL DEFAULT 0)");
    store.exec("CREATE TABLE IF NOT EXISTS library_topic (name TEXT PRIMARY KEY, count INTEGER NOT NULL)");
    // Each library item appears as it is, with an empty cate3_id. Each browse item keeps its own
    // name and categories but takes suffix, file, md5, size and online from the library_item named
    // by source_id, so browse items whose source is absent drop out of the join.
    store.exec("CREATE VIEW IF NOT EXISTS library_all AS "
               "SELECT id, name, cate1_id, cate2_id, '' AS cate3_id, cate3_name, age_cate, suffix, file, md5, size, "
               "online, open_times FROM library_item "
               "UNION ALL SELECT b.id, b.name, b.cate1_id, b.cate2_id, b.cate3_id, b.cate3_name, b.age_cate, s.suffix, "
               "s.file, s.md5, s.size, s.online, b.open_times FROM library_browse b "
               "JOIN library_item s ON s.id = b.source_id");
    // Any existing category row means an earlier run seeded, so nothing is inserted twice.
    if (store.one("SELECT id FROM library_cate2 LIMIT 1"))
        return false;

    return store.transaction([&] {
        int itemId = 2001;
        for (const Cate1 &top : catalogue()) {
            int albumIndex = 0;
            for (int c = 0; c < top.cate2s.size(); ++c) {
                const Cate2 &cate2 = top.cate2s.at(c);
                // Position c is 0-based, so top 2, c = 4 gives "25".
                const QString cate2Id = QString::number(top.id * 10 + c + 1);
                store.exec("INSERT INTO library_cate2 (id, cate1_id, name, pos) VALUES (?, ?, ?, ?)",
                           {cate2Id, QString::number(top.id), u8(cate2.name), c});
                // The largest category holds about sixty items, five an album.
                const bool large = cate2.albums >= 12;
                for (int a = 0; a < cate2.albums; ++a, ++albumIndex) {
                    // Album a gets a two-digit suffix: category "25", a = 0 gives "2501".
                    const QString cate3Id = cate2Id + QStringLiteral("%1").arg(a + 1, 2, 10, QLatin1Char('0'));
                    // albumIndex runs across all of a top's categories, so names wrap: top 1 has
                    // 21 albums but 17 names, and its albums 17 to 20 reuse names 0 to 3.
                    const QString album = u8(top.albumNames.at(albumIndex % top.albumNames.size()));
                    store.exec("INSERT INTO library_cate3 (id, cate2_id, name, pos) VALUES (?, ?, ?, ?)",
                               {cate3Id, cate2Id, album, a});
                    // Only the 12-album category counts as large, giving 12 × 5 = 60 items. Others
                    // get 2 to 6 items: albumIndex 7 gives 2 + 2 = 4.
                    const int count = large ? 5 : 2 + (albumIndex % 5);
                    for (int i = 0; i < count; ++i, ++itemId) {
                        // Sources rotate with album and item, and age_cate is 1 + (albumIndex + i)
                        // % 4, always 1 to 4.
                        const int source = top.sources.at((albumIndex + i) % top.sources.size());
                        store.exec("INSERT INTO library_browse (id, name, cate1_id, cate2_id, cate3_id, cate3_name, "
                                   "age_cate, source_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                   {itemId, QStringLiteral("%1 %2").arg(album).arg(i + 1), QString::number(top.id),
                                    cate2Id, cate3Id, album, QString::number(1 + (albumIndex + i) % 4), source});
                    }
                }
            }
        }
        const QList<QPair<const char *, int>> topics = {
            {"儿歌", 9}, {"绘本", 7}, {"数学", 5}, {"小兔子乖乖", 4}, {"睡前故事", 3}};
        // INSERT OR IGNORE skips a topic whose name is already present.
        for (const auto &topic : topics)
            store.exec("INSERT OR IGNORE INTO library_topic (name, count) VALUES (?, ?)",
                       {u8(topic.first), topic.second});
        return true;
    });
}
