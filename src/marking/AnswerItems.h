#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A child's answer lists in memory and the teacher's items in them.
namespace AnswerItems {

// One item: its dictionary with every key it came with ("answerItem",
// "answerNum", "answerType", "createTime", "cycleNum", "isPiGai", …).
using Item = QVariantMap;
// The items of one answer entry, in order.
using ItemList = QList<Item>;
// A child's lists, one per answer entry; the first is the working list, to
// which the teacher's items are appended.
using Lists = QList<ItemList>;

// An item's value as text ("" when missing; numbers as their digits).
QString text(const Item &item, const QString &key);

// The highest item number read from a package or a table. A number above it
// counts as unreadable, as text that is no number does: the teacher's items
// take the numbers after the highest, one each, counted in an int, and from
// here they always fit.
constexpr int kMaxAnswerNum = 1000000000;

// The number of a new teacher item among `items`: one more than the larger
// of the item count and the highest `answerNum` (read as an integer).
// Items 1, 2 and 7 give 8; items 1, 2 and 3 give 4.
int nextAnswerNum(const ItemList &items);
// The same over the numbers alone (for example the rows of an answer table).
int nextAnswerNum(const QStringList &answerNums);

// Whether the item is the teacher's ("isPiGai" "1").
bool isTeacherItem(const Item &item);

// The teacher's text item holding a batch remark.
Item remarkItem(const QString &text, int answerNum, qint64 createTime);

// The items ordered by "createTime" ascending, compared as text; items with
// equal times keep their order.
ItemList sortedByCreateTime(ItemList items);

} // namespace AnswerItems
