/*
 * Holds the category grid's widget-free rules: id matching, collapsing a long album list behind a
 * "more" tile, and row counts. sameId underlies both findEntry and selectOnly, and the "more"
 * entry is recognised by its id alone.
 */
#include "library/CategoryGrid.h"

namespace CategoryGrid {

namespace {

// An empty text is not all digits, so it never takes the numeric path. Only ASCII digits count.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QStringView withoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    // At least one character is kept, so "000" becomes "0" and "007" becomes "7".
    while (i + 1 < digits.size() && digits.at(i) == QLatin1Char('0'))
        ++i;
    return QStringView(digits).mid(i);
}

} // namespace

bool sameId(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Compared as digit strings, so ids longer than any integer still match
    // by value without overflowing.
    if (allDigits(a) && allDigits(b))
        return withoutLeadingZeros(a) == withoutLeadingZeros(b);
    // Any other pair matches only as identical text, so "7" and "7a" differ and "-1" matches only
    // "-1".
    return a == b;
}

QSharedPointer<TreasuryMode> findEntry(const TreasuryModeList &cate2s, const QString &cate2Id)
{
    // The first match wins when ids repeat.
    for (const auto &entry : cate2s)
        if (sameId(entry->TCateId.text(), cate2Id))
            return entry;
    return {};
}

void selectOnly(const TreasuryModeList &entries, const QString &id)
{
    // Every entry is set, so earlier selections are cleared; duplicates of the id are all
    // selected.
    for (const auto &entry : entries)
        entry->Selected = sameId(entry->TCateId.text(), id);
}

QSharedPointer<TreasuryMode> moreEntry()
{
    auto more = QSharedPointer<TreasuryMode>::create();
    more->TCateId = kMoreId;
    more->TCateIdName = kMoreName;
    return more;
}

bool isMore(const TreasuryMode &entry)
{
    return entry.TCateId.text() == kMoreId;
}

TreasuryModeList collapsed(const TreasuryModeList &all)
{
    // Eight albums fit two rows of four. Nine give seven albums plus "more", still eight tiles.
    if (all.size() <= 8)
        return all;
    TreasuryModeList shown = all.mid(0, 7);
    shown.append(moreEntry());
    return shown;
}

int collapsedRows(qsizetype n)
{
    if (n <= 0)
        return 0;
    // Because collapsed shows at most eight tiles, two rows is the most this returns.
    return n <= 4 ? 1 : 2;
}

int rowsFor(qsizetype n)
{
    // Rounds up: 4 tiles take 1 row, 5 take 2, 9 take 3, and 0 take 0.
    return int((n + 3) / 4);
}

} // namespace CategoryGrid
