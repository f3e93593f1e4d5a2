#pragma once
#include <QStringList>

// The keys by which the library's lists name the item of each row (an
// item's libId, an album's or a category's id), so that a list knows when
// another item comes to lie where one was. An id may stand in a list more
// than once (the store's lists hold an item twice when it was favoured
// twice): each later standing of it gets a key of its own, counted from the
// top, so that a list laid out again with the same items keeps its keys.
namespace LibRowKeys {

// One key per id, in order.
QStringList of(const QStringList &ids);

} // namespace LibRowKeys
