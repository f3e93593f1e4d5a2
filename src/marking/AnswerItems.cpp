/*
 * Helpers over a child's answer items held as variant maps: reading values as text, numbering new
 * teacher items, building a remark item and ordering items by time.
 */
#include "marking/AnswerItems.h"

#include "core/JsonValue.h"

#include <algorithm>

namespace AnswerItems {

QString text(const Item &item, const QString &key)
{
    return JsonValue::variantText(item.value(key)).value_or(QString());
}

int nextAnswerNum(const QStringList &answerNums)
{
    // The count plus one is the floor, so unreadable numbers still give a fresh number. "1", "x"
    // and "2" give 4, because "x" reads as no number.
    qint64 n = answerNums.size() + 1;
    for (const QString &num : answerNums) {
        const qint64 value = jsonInt(QJsonValue(num));
        // Values above kMaxAnswerNum are skipped, so value + 1 always fits in an int.
        if (value >= n && value <= kMaxAnswerNum)
            n = value + 1;
    }
    return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

int nextAnswerNum(const ItemList &items)
{
    QStringList nums;
    nums.reserve(items.size());
    for (const Item &item : items)
        nums.append(text(item, QStringLiteral("answerNum")));
    return nextAnswerNum(nums);
}

bool isTeacherItem(const Item &item)
{
    return text(item, QStringLiteral("isPiGai")) == QLatin1String("1");
}

Item remarkItem(const QString &remark, int answerNum, qint64 createTime)
{
    return {{QStringLiteral("answerItem"), remark},
            {QStringLiteral("answerType"), QStringLiteral("1")},
            {QStringLiteral("createTime"), QString::number(createTime)},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), QStringLiteral("1")},
            {QStringLiteral("answerNum"), QString::number(answerNum)}};
}

ItemList sortedByCreateTime(ItemList items)
{
    // The sort is stable and compares text, so "100" comes before "99", and equal times keep their
    // order.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return text(a, QStringLiteral("createTime")) < text(b, QStringLiteral("createTime"));
    });
    return items;
}

} // namespace AnswerItems
