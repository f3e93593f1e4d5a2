/*
 * Fills a fresh store, in one transaction, with one school and one teacher whose password is kept
 * as a salt and derived hash. It also adds two classes with their children and three cameras.
 * seedIfEmpty does nothing once any school row exists, so a store is seeded at most once. banner
 * shows the account and password that the seed uses.
 */
#include "DemoData.h"

#include "PasswordHash.h"
#include "SandboxStore.h"

#include <QList>

namespace {

const char *const kAccount = "t01";
const char *const kPassword = "123456";
const char *const kTeacherId = "100001";
const char *const kSchoolId = "1";

struct DemoChild
{
    const char *id;
    const char *name;
    const char *gender; // "1" boy, "2" girl
};

struct DemoClass
{
    const char *id;
    const char *name;
    QList<DemoChild> children;
};

QList<DemoClass> demoClasses()
{
    return {
        {"201",
         "大一班",
         {{"300101", "王子涵", "1"},
          {"300102", "李欣怡", "2"},
          {"300103", "张浩然", "1"},
          {"300104", "刘诗琪", "2"},
          {"300105", "陈宇轩", "1"},
          {"300106", "杨梓萱", "2"}}},
        {"202",
         "中二班",
         {{"300201", "赵一鸣", "1"},
          {"300202", "黄雨桐", "2"},
          {"300203", "周子墨", "1"},
          {"300204", "吴思琪", "2"},
          {"300205", "孙嘉怡", "2"}}},
    };
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

bool DemoData::seedIfEmpty(SandboxStore &store)
{
    // Any school row counts as seeded. The caller gets false and nothing else in the store is
    // looked at.
    if (store.one("SELECT id FROM school LIMIT 1"))
        return false;
    return store.transaction([&store] {
        store.exec("INSERT INTO school (id, name) VALUES (?, ?)", {u8(kSchoolId), u8("向阳花幼儿园")});
        // A new salt is drawn for each seed, so the same password gives a different stored hash in
        // every new store.
        const QByteArray salt = PasswordHash::newSalt();
        store.exec("INSERT INTO teacher (id, account, name, school_id, pwd_salt, pwd_hash, phone) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {u8(kTeacherId), u8(kAccount), u8("李晓梅"), u8(kSchoolId), salt,
                    PasswordHash::derive(u8(kPassword), salt), u8("13800138000")});
        // position keeps the list order: the classes get 0 and 1, and each class's children count
        // again from 0.
        int classPos = 0;
        for (const DemoClass &cls : demoClasses()) {
            store.exec("INSERT INTO class (id, name, school_id, teacher_id, position) VALUES (?, ?, ?, ?, ?)",
                       {u8(cls.id), u8(cls.name), u8(kSchoolId), u8(kTeacherId), classPos++});
            int childPos = 0;
            for (const DemoChild &child : cls.children) {
                store.exec("INSERT INTO child (id, name, gender, class_id, position) VALUES (?, ?, ?, ?, ?)",
                           {u8(child.id), u8(child.name), u8(child.gender), u8(cls.id), childPos++});
            }
        }
        const char *cameraSql = "INSERT INTO camera (id, name, class_id, school_id, position) VALUES (?, ?, ?, ?, ?)";
        store.exec(cameraSql, {1, u8("大一班教室"), u8("201"), u8(kSchoolId), 0});
        store.exec(cameraSql, {2, u8("中二班教室"), u8("202"), u8(kSchoolId), 1});
        // The third camera has no class. Its class_id is bound from a null QString, while
        // school_id still places it in the school.
        store.exec(cameraSql, {3, u8("操场"), QString(), u8(kSchoolId), 2});
        return true;
    });
}

QString DemoData::banner()
{
    return QStringLiteral("demo account: %1 / %2").arg(u8(kAccount), u8(kPassword));
}
