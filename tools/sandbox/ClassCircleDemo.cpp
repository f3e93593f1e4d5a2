/*
 * Builds the demo class circle: the four cc_ tables, their seed rows, and the image files the rows
 * name. Posters, texts and the post list are fixed tables. seedIfEmpty walks demoPosts and derives
 * each post's pictures, favours and comments from its id, so only the timestamps depend on when
 * seeding runs. sceneFile supplies the picture names used by both seeding and drawMissingPictures,
 * so the two stay in step through it. Drawing writes only files that are absent, so files already
 * in the folder are kept across starts.
 */
#include "ClassCircleDemo.h"

#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Used as poster 0's id, which is stored as creator_id for that poster's posts and as user_id for
// that poster's favours and comments.
const char *const kTeacherId = "100001";

struct Poster
{
    const char *id;
    const char *name;
    const char *portrait; // file in the class-circle folder, "" for none
};

// The teacher first; her portrait is the one she uploads.
const Poster kPosters[] = {
    {kTeacherId, "李晓梅", ""},
    {"p300101", "王子涵妈妈", "portrait-1.png"},
    {"p300102", "李欣怡爸爸", "portrait-2.png"},
    {"p300103", "张浩然妈妈", ""},
    {"p300104", "刘诗琪奶奶", "portrait-3.png"},
    {"p300105", "陈宇轩爸爸", ""},
};

// Indexed by DemoPost::text. Indices 1 and 2 also pick the timetable and menu types in demoPosts.
const char *const kTexts[] = {
    "今天的手工课，小朋友们做了漂亮的纸灯笼[em:1:][em:5:]",
    "下周的课程表已经更新，请家长们查看。有问题请联系李老师 13812345678",
    "本周食谱：周一番茄鸡蛋面，周二小米粥和蒸饺，周三南瓜饭[em:12:]",
    "春游通知：4月20日去植物园，详情见 http://www.example.com/spring 报名请回复",
    "亲爱的家长们：这学期孩子们在语言、数学、美术和体育各方面都有很大的进步。"
    "我们每天安排户外活动一小时，午睡两小时，请大家注意孩子的作息。"
    "天气转凉，请给孩子准备一件外套放在班上，衣服上写好名字。"
    "下个月我们会举办亲子运动会，欢迎全家一起来参加，具体时间另行通知。谢谢大家的支持[em:20:]",
    "<b>这不是粗体</b> 孩子们在搭积木[em:3:]",
    "谢谢老师们的照顾[em:8:][em:9:]",
    "本月活动照片在 www.kids-garden.cn 上可以看到",
    "午餐吃得很香[em:15:]，小朋友们都光盘了",
    "音乐课上大家一起唱《小星星》[em:24:]",
};

struct DemoPost
{
    const char *classId;
    int poster;   // index into kPosters
    int text;     // index into kTexts
    int type;     // 0 photos, 1 timetable, 2 menus
    int pictures; // 0 to 9
    // Subtracted, in hours, from the seeding time to give the post's created_at.
    int hoursAgo;
};

QList<DemoPost> demoPosts()
{
    QList<DemoPost> posts;
    // Class 201: 27 posts, newest first in hoursAgo order.
    for (int i = 0; i < 27; ++i) {
        // Texts cycle through all ten entries, so post 12 gets text 2.
        const int text = i % int(std::size(kTexts));
        // Text 1 always makes a timetable and text 2 a menu. Otherwise every fifth post (i % 5 ==
        // 4) is a timetable and the rest are photos; for example i = 4 has text 4 and type 1.
        const int type = text == 1 ? 1 : text == 2 ? 2 : (i % 5 == 4 ? 1 : 0);
        // Poster 0 takes every third post, and the others cycle 1 to 5. Picture counts (i*7+3)%10
        // span 0 to 9: i = 0 gives 3 and i = 1 gives 0. hoursAgo, i*5 + i%3, grows with i, so the
        // list runs newest to oldest.
        posts.append({"201", i % 3 == 0 ? 0 : 1 + i % 5, text, type, (i * 7 + 3) % 10, i * 5 + (i % 3)});
    }
    // Class 202: a few.
    for (int i = 0; i < 5; ++i)
        posts.append({"202", i % 2 == 0 ? 0 : 2, (i + 3) % int(std::size(kTexts)), i % 3, i % 4, i * 9 + 2});
    return posts;
}

// The pictures the posts show, drawn once (the thumbnails separately).
constexpr int kScenes = 12;

// Names for scene n, from 1 to kScenes. Seeding stores both names for each picture, and
// drawMissingPictures draws the files under the same names.
QString sceneFile(int n, bool thumb)
{
    return thumb ? QStringLiteral("scene-%1-thumb.png").arg(n) : QStringLiteral("scene-%1.png").arg(n);
}

// Spreads seeds around the hue circle in steps of 47 degrees: seed 8 gives 376 % 360 = 16.
QColor hueColor(int seed, int saturation = 150, int value = 235)
{
    return QColor::fromHsv((seed * 47) % 360, saturation, value);
}

// A simple scene: sky, sun, two hills and a caption.
QImage scene(int seed, const QSize &size, const QString &caption)
{
    // Every shape is placed in fractions of the size, so the 480x360 picture and the 120x90
    // thumbnail of one seed look alike.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    p.fillRect(image.rect(), hueColor(seed, 60, 250));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 80));
    // The sun's x position moves with the seed between 0.2 and 0.74 of the width. (seed*13)%10
    // runs from 0 to 9, so seed 1 gives 0.2 + 0.6*0.3 = 0.38.
    p.drawEllipse(QPointF(w * (0.2 + 0.6 * ((seed * 13) % 10) / 10.0), h * 0.28), h * 0.12, h * 0.12);
    QPainterPath back;
    back.moveTo(0, h);
    back.quadTo(w * 0.35, h * 0.35, w * 0.75, h);
    p.setBrush(hueColor(seed + 3, 140, 190));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(w * 0.3, h);
    front.quadTo(w * 0.7, h * 0.5, w, h * 0.8);
    front.lineTo(w, h);
    p.setBrush(hueColor(seed + 5, 170, 160));
    p.drawPath(front);
    // Thumbnails pass an empty caption and get no text. The font height scales with h: 40 px at h
    // = 360.
    if (!caption.isEmpty()) {
        QFont font;
        font.setPixelSize(int(h / 9));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, h * 0.78, w, h * 0.2), Qt::AlignCenter, caption);
    }
    return image;
}

// A 120x120 head-and-shoulders figure. Its two colours come from hues seed*3 and seed*3+1.
QImage portrait(int seed)
{
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(hueColor(seed * 3, 50, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hueColor(seed * 3 + 1, 120, 210));
    p.drawEllipse(QPointF(60, 46), 24, 24);
    p.drawEllipse(QRectF(22, 78, 76, 70));
    return image;
}

// Returns false for a name that SandboxServer::isPlainFileName rejects. An existing file counts as
// success and is not redrawn, because draw() runs only when the file is missing.
bool saveIfMissing(const QDir &dir, const QString &name, const std::function<QImage()> &draw,
                   const char *format = "PNG")
{
    if (!SandboxServer::isPlainFileName(name))
        return false;
    const QString path = dir.filePath(name);
    return QFile::exists(path) || draw().save(path, format);
}

} // namespace

// Statements run in order, and the first negative exec result returns false, leaving any tables
// already made in place. IF NOT EXISTS lets repeated calls succeed without touching existing
// tables.
bool ClassCircleDemo::createTables(SandboxStore &store)
{
    const char *const statements[] = {
        "CREATE TABLE IF NOT EXISTS cc_post (id INTEGER PRIMARY KEY, class_id TEXT NOT NULL, "
        "creator_id TEXT NOT NULL, creator_name TEXT NOT NULL, portrait_file TEXT NOT NULL DEFAULT '', "
        "content TEXT NOT NULL, type INTEGER NOT NULL, created_at INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS cc_image (post_id INTEGER NOT NULL, position INTEGER NOT NULL, "
        "file TEXT NOT NULL, thumb_file TEXT NOT NULL, PRIMARY KEY (post_id, position))",
        "CREATE TABLE IF NOT EXISTS cc_favour (post_id INTEGER NOT NULL, user_id TEXT NOT NULL, "
        "user_name TEXT NOT NULL, position INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS cc_comment (id INTEGER PRIMARY KEY, post_id INTEGER NOT NULL, "
        "user_id TEXT NOT NULL, user_name TEXT NOT NULL, target_id TEXT NOT NULL DEFAULT '', "
        "target_name TEXT NOT NULL DEFAULT '', comment TEXT NOT NULL, created_at INTEGER NOT NULL)",
    };
    for (const char *sql : statements)
        if (store.exec(sql) < 0)
            return false;
    return true;
}

bool ClassCircleDemo::seedIfEmpty(SandboxStore &store)
{
    // Only cc_post is checked: one post means the demo is not seeded again.
    if (store.one("SELECT id FROM cc_post LIMIT 1"))
        return true;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // All demo inserts run in one transaction.
    return store.transaction([&store, now] {
        // Post ids start at 5001 and rise by one per demo post in demoPosts order. Comment ids
        // start at 9001 and count across all posts through commentAt.
        qint64 id = 5001;
        int commentAt = 0;
        for (const DemoPost &post : demoPosts()) {
            const Poster &poster = kPosters[post.poster];
            // The extra 120 seconds keep even a post with hoursAgo 0 in the past; hoursAgo 5 gives
            // now - 18120.
            const qint64 created = now - qint64(post.hoursAgo) * 3600 - 120;
            store.exec("INSERT INTO cc_post (id, class_id, creator_id, creator_name, portrait_file, content, type, "
                       "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {id, u8(post.classId), u8(poster.id), u8(poster.name), u8(poster.portrait),
                        u8(kTexts[post.text]), post.type, created});
            // The posts share a set of pictures; the nine of one post differ.
            for (int i = 0; i < post.pictures; ++i) {
                // This picks scene 1 to kScenes. For id 5001, picture 0 is 25005 % 12 + 1 = 10 and
                // picture 1 is 25012 % 12 + 1 = 5. Because 7 and 12 share no factor, the nine
                // pictures of one post get distinct scenes.
                const int scene = int(id * 5 + i * 7) % kScenes + 1;
                store.exec("INSERT INTO cc_image (post_id, position, file, thumb_file) VALUES (?, ?, ?, ?)",
                           {id, i, sceneFile(scene, false), sceneFile(scene, true)});
            }
            // Favours: none, some parents, sometimes the teacher.
            const int favours = int(id % 4);
            // id % 4 gives 0 to 3 favours. The first is by kPosters[id % 6], and each next one is
            // two posters further on, with positions counting from 0. Id 5002 gets favours by
            // posters 4 and 0.
            for (int f = 0; f < favours; ++f) {
                const Poster &who = kPosters[(int(id) + f * 2) % int(std::size(kPosters))];
                store.exec("INSERT INTO cc_favour (post_id, user_id, user_name, position) VALUES (?, ?, ?, ?)",
                           {id, u8(who.id), u8(who.name), f});
            }
            // Comments: up to three, some by the teacher, some answering.
            const int comments = int((id * 3) % 4);
            // (id*3)%4 gives 0 to 3 comments: id 5001 gives 15003 % 4 = 3.
            for (int c = 0; c < comments; ++c) {
                const Poster &who = kPosters[(int(id) + c + 1) % int(std::size(kPosters))];
                // The second comment answers the post's poster and stores that poster's id and
                // name as target; the others leave both empty.
                const bool answer = c == 1;
                const Poster &target = kPosters[post.poster];
                const char *const lines[] = {"太棒了[em:2:]", "谢谢老师！", "孩子回家说很开心[em:6:]",
                                             "有事请打 15912345678"};
                // Comments come 10, 20 and 30 minutes after the post. Their text cycles through
                // the four lines using the running counter, not c.
                store.exec("INSERT INTO cc_comment (id, post_id, user_id, user_name, target_id, target_name, comment, "
                           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           {9001 + commentAt, id, u8(who.id), u8(who.name), answer ? u8(target.id) : QString(),
                            answer ? u8(target.name) : QString(), u8(lines[commentAt % 4]), created + 600 * (c + 1)});
                ++commentAt;
            }
            ++id;
        }
        return true;
    });
}

// Creates the folder when needed. ok collects every save result with &=, so one failure still lets
// the remaining files be tried, and the method returns false.
bool ClassCircleDemo::drawMissingPictures(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    bool ok = true;
    for (int n = 1; n <= kScenes; ++n) {
        ok &= saveIfMissing(dir, sceneFile(n, false),
                            [n] { return scene(n, QSize(480, 360), QStringLiteral("照片 %1").arg(n)); });
        ok &= saveIfMissing(dir, sceneFile(n, true), [n] { return scene(n, QSize(120, 90), QString()); });
    }
    // Portraits 1 to 3 give the portrait file names listed in kPosters.
    for (int i = 1; i <= 3; ++i)
        ok &= saveIfMissing(dir, QStringLiteral("portrait-%1.png").arg(i), [i] { return portrait(i); });
    return ok;
}

// Same scheme for kPhotos JPEG files with a zero-padded four-digit number, such as IMG_0003.JPG.
// Odd n draws 1200x900 and even n draws 900x1200.
bool ClassCircleDemo::drawMissingPhotos(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    bool ok = true;
    for (int n = 1; n <= kPhotos; ++n)
        ok &= saveIfMissing(
            dir, QStringLiteral("IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0')),
            [n] { return scene(n * 5, n % 2 ? QSize(1200, 900) : QSize(900, 1200), QStringLiteral("照片 %1").arg(n)); },
            "JPG");
    return ok;
}
