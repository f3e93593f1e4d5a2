/*
 * ALBUM_MODE_FIELDS lists the album's three fields in the form TC_RECORD takes. Albums travel as
 * shared pointers in AlbumModeList, and albumsFromJson builds that list from the server's cate3
 * array.
 */
#pragma once
#include "core/Record.h"

#include <QJsonArray>
#include <QList>
#include <QSharedPointer>

// One album of a search answer; `libraryCount` is the number of its items
// as text.
#define ALBUM_MODE_FIELDS(X)                                                                                           \
    X(cate3Id)                                                                                                         \
    X(cate3Name)                                                                                                       \
    X(libraryCount)

class AlbumMode : public Record
{
    TC_RECORD(AlbumMode, ALBUM_MODE_FIELDS)

public:
    AlbumMode() = default;
    AlbumMode(const AlbumMode &) = default;
    AlbumMode &operator=(const AlbumMode &) = default;
};

using AlbumModeList = QList<QSharedPointer<AlbumMode>>;
// The list is empty when the array holds no objects.
AlbumModeList albumsFromJson(const QJsonArray &cate3List);
