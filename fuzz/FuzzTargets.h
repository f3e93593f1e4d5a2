#pragma once
// What each fuzz target does with one input. A broken promise (a file
// outside the target folder, an unpacked body past its ceiling, a value
// written that cannot be read back) ends the program, as a crash would.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace fuzz {

void unzip(const QByteArray &data);         // both unzip walks over one archive
void gzip(const QByteArray &data);          // the packed-reply unpacker
void plist(const QByteArray &data);         // the property-list reader (and writing back)
void replyDecoders(const QByteArray &data); // text, body and packed JSON, errorCode
void records(const QByteArray &data);       // filling records from JSON and from maps

// Every target by the name of its folder under fuzz/corpus.
const QList<std::pair<QString, std::function<void(const QByteArray &)>>> &targets();

} // namespace fuzz
