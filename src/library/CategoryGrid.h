#pragma once
#include "library/TreasuryMode.h"

#include <QString>

// What the category browsers decide without a widget: how category ids
// match, which albums the grid shows, and how many rows it takes.
namespace CategoryGrid {

// The id of the "more" tile, which stands for the albums it hides.
inline const QString kMoreId = QStringLiteral("-1");
inline const QString kMoreName = QStringLiteral("更多>>");

// Two category ids name one category when both are all digits and equal as
// numbers ("07" and "7"), or else when they are the same text. An empty id
// matches nothing.
bool sameId(const QString &a, const QString &b);

// The cate2 entry of `cate2s` whose id matches `cate2Id`, or null.
QSharedPointer<TreasuryMode> findEntry(const TreasuryModeList &cate2s, const QString &cate2Id);
// Marks exactly the entries whose id matches `id` as selected.
void selectOnly(const TreasuryModeList &entries, const QString &id);

QSharedPointer<TreasuryMode> moreEntry();
bool isMore(const TreasuryMode &entry);

// The albums a collapsed grid shows: all of up to eight; of nine or more
// the first seven and the "more" entry.
TreasuryModeList collapsed(const TreasuryModeList &all);
// Rows of a collapsed grid for n albums: 0 for none (the grid keeps its
// height), 1 for one to four, 2 otherwise.
int collapsedRows(qsizetype n);
// Rows of a grid showing n tiles, four to a row.
int rowsFor(qsizetype n);

} // namespace CategoryGrid
