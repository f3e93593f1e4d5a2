/*
 * Builds an album list from a cate3 JSON array, in order, skipping every entry that is not an
 * object.
 */
#include "library/AlbumMode.h"

AlbumModeList albumsFromJson(const QJsonArray &cate3List)
{
    AlbumModeList albums;
    for (const QJsonValue &entry : cate3List) {
        if (!entry.isObject())
            continue;
        auto album = QSharedPointer<AlbumMode>::create();
        album->fillFromJson(entry.toObject());
        albums.append(album);
    }
    return albums;
}
