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

// The areas' readers of what the server sends (AreaTargets.cpp). Each works
// in an app home folder of its own, as the signed-in teacher.
void answers(const QByteArray &data);    // a child's answer package or answer JSON, filed, marked and packed
void question(const QByteArray &data);   // the question JSON and the attachments it names
void feed(const QByteArray &data);       // a class-circle page, applied and laid out
void richText(const QByteArray &data);   // emoticons, phone numbers and links of a text, laid out
void chat(const QByteArray &data);       // chat frames (see chatFrames) into the kit's store, voices decoded
void library(const QByteArray &data);    // library replies: categories, albums, items, topics
void attendance(const QByteArray &data); // an attendance reply and the batch chooser over it
void cameras(const QByteArray &data);    // the camera list reply (and the chat partner reply)
void classList(const QByteArray &data);  // the teacher information, stored and walked to the class list

// The frames of a chat input: chunks between "\n\x01"; a chunk starting
// with 'T' is a text frame, with 'B' a binary frame (the rest is the frame).
QList<std::pair<bool, QByteArray>> chatFrames(const QByteArray &data);

// A broken promise: reports it and ends the program.
[[noreturn]] void broken(const char *what);

// Every target by the name of its folder under fuzz/corpus.
const QList<std::pair<QString, std::function<void(const QByteArray &)>>> &targets();

} // namespace fuzz
