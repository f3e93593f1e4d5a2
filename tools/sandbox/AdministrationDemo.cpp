/*
 * Fills a fresh sandbox with demonstration data for class administration, all derived from each
 * child's id so repeated runs on the same children give the same values. seedIfEmpty walks the
 * children ordered by class, writes one student_record row each, draws and saves a portrait
 * through Portraits::save for all but the last child of each class, and marks attendance on the
 * school days of the two weeks before today. It relies on the tables that
 * AdministrationActions::prepare creates and on the child rows already present.
 */
#include "AdministrationDemo.h"

#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QBuffer>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// A round portrait: a soft colour and the child's given name's last character.
QByteArray portrait(const QString &name, int seed)
{
    // Draws a 160-pixel disc whose hue comes from the seed: seed 3 gives (3 × 47) % 360 = 141. An
    // empty name leaves the disc without a letter.
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((seed * 47) % 360, 110, 235));
    p.drawEllipse(QRectF(4, 4, 152, 152));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(72);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 160, 160), Qt::AlignCenter, name.right(1));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Example: seed 3 picks prefix "186" and (3 × 7919 + 1234) % 100000000 = 24991, padded to
// "00024991", giving "18600024991".
QString phone(int seed)
{
    static const char *const prefixes[] = {"139", "138", "158", "186", "137", "150"};
    return QString::fromLatin1(prefixes[seed % 6]) +
           QStringLiteral("%1").arg((seed * 7919 + 1234) % 100000000, 8, 10, QLatin1Char('0'));
}

} // namespace

bool AdministrationDemo::seedIfEmpty(SandboxStore &store, const SandboxServer &server)
{
    // Any existing record row means the data was already made, so nothing is seeded again.
    if (store.one("SELECT child_id FROM student_record LIMIT 1"))
        return false;
    // Ordering by class_id is what lets the loop find the last child of each class by looking at
    // the next row.
    const auto children = store.query("SELECT id, name, class_id FROM child ORDER BY class_id, position, id");
    const QDate today = QDate::currentDate();
    return store.transaction([&] {
        for (int i = 0; i < children.size(); ++i) {
            const auto &child = children.at(i);
            const QString id = text(child, "id");
            // A non-numeric id converts to 0, so such children all share seed 0. Example: seed 3
            // gives a birthday five years and 111 days before today.
            const int seed = int(id.toLongLong() % 1000);
            const QDate birthday = today.addYears(-4 - seed % 2).addDays(-(seed * 37 % 300));
            // Not every child has every relative's number.
            store.exec("INSERT INTO student_record (child_id, main_phone, birthday, father_phone, mother_phone, "
                       "ffather_phone, fmother_phone, mfather_phone, mmother_phone, other) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {id, phone(seed), birthday.toString(QStringLiteral("yyyy-MM-dd")), phone(seed), phone(seed + 1),
                        seed % 2 ? phone(seed + 2) : QString(), seed % 3 ? phone(seed + 3) : QString(),
                        seed % 2 ? QString() : phone(seed + 4), phone(seed + 5), QString()});
            // True when the next child belongs to another class or there is none.
            const bool lastOfClass =
                i + 1 == children.size() || text(children.at(i + 1), "class_id") != text(child, "class_id");
            if (!lastOfClass) {
                const QString file = Portraits::save(server, id, portrait(text(child, "name"), seed));
                // The portrait is linked to the child only when Portraits::save returned a file
                // name.
                if (!file.isEmpty())
                    store.exec("UPDATE child SET portrait_file = ? WHERE id = ?", {file, id});
            }
            for (int back = 1; back <= 14; ++back) {
                const QDate day = today.addDays(-back);
                // Saturdays and Sundays (days 6 and 7) get no mark; today itself is never marked.
                if (day.dayOfWeek() > 5)
                    continue;
                const int roll = (seed * 31 + back * 17) % 20;
                // Example: seed 3, one day back gives (93 + 17) % 20 = 10, so "1"; roll 0 gives
                // "3" and roll 1 gives "2".
                const char *status = roll == 0 ? "3" : roll == 1 ? "2" : "1";
                store.exec("INSERT OR REPLACE INTO attendance (child_id, day, status) VALUES (?, ?, ?)",
                           {id, day.toString(QStringLiteral("yyyyMMdd")), QString::fromLatin1(status)});
            }
        }
        return true;
    });
}
