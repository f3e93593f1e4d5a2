/*
 * Ties the form rows to the record by position. keys(), the labels in rows() and both loops share
 * the row index, so row 2, "妈妈:", saves under "motherPhone". takeRecord fills rows from a loaded
 * record, and changes compares them with the baseline.
 */
#include "administration/StuInfForm.h"

#include "core/JsonValue.h"

namespace StuInfForm {

const QStringList &keys()
{
    static const QStringList list{
        QStringLiteral("birthDay"),     QStringLiteral("fatherPhone"),  QStringLiteral("motherPhone"),
        QStringLiteral("fFatherPhone"), QStringLiteral("fMotherPhone"), QStringLiteral("mFatherPhone"),
        QStringLiteral("mMotherPhone"), QStringLiteral("other"),
    };
    return list;
}

StuInfModeList rows()
{
    static const char *const items[kRowCount] = {
        "生日:", "爸爸:", "妈妈:", "爷爷:", "奶奶:", "外公:", "外婆:", "其他:"};
    StuInfModeList list;
    for (int row = 0; row < kRowCount; ++row) {
        StuInfMode mode;
        mode.Item = QString::fromUtf8(items[row]);
        // Only row 0 is a date; every other row is a number.
        mode.Type = row == kDateRow ? QStringLiteral("日期") : QStringLiteral("数字");
        list.append(mode);
    }
    return list;
}

void takeRecord(StuInfModeList &rows, const QJsonObject &record, const QSet<int> &keep)
{
    const QStringList &names = keys();
    // Both bounds are checked, so a row list of any length never reads past either list.
    for (int row = 0; row < rows.size() && row < names.size(); ++row) {
        if (keep.contains(row) || !record.contains(names.at(row)))
            continue;
        rows[row].Content = jsonText(record.value(names.at(row)));
    }
}

QList<QPair<QString, QString>> changes(const StuInfModeList &rows, const QJsonObject &baseline)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList &names = keys();
    for (int row = 0; row < rows.size() && row < names.size(); ++row) {
        const QString before = jsonText(baseline.value(names.at(row)));
        // An absent or null baseline key reads as empty, so an empty row under it is not sent.
        if (rows.at(row).Content != before)
            pairs.append({names.at(row), rows.at(row).Content});
    }
    return pairs;
}

} // namespace StuInfForm
