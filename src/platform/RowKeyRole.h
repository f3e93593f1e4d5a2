#pragma once
#include <QtCore/qnamespace.h>

// The item data role under which a list's model names each row's item (a
// conversation, a child): the list compares these to know when another
// item comes to lie where one was (platform/ui/RowPlaces.h).
constexpr int kRowKeyRole = Qt::UserRole + 0x7a00;
