#pragma once
// What each fuzz target does with one input. A broken promise of the app (a
// file outside the target folder, an unpacked body past its ceiling, a value
// written that cannot be read back) ends the program, as a crash would. An
// input for which the harness cannot set up its own scene (say, a page name
// that no file system can hold) is unusable: it ends quietly, as nothing was
// asked of the app.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace fuzz {

// What became of one input.
enum class Outcome {
    Ran,      // it went through the app's code, which kept its promises
    Unusable, // the harness could not prepare for it; the app was not asked
};

Outcome unzip(const QByteArray &data);         // both unzip walks over one archive
Outcome gzip(const QByteArray &data);          // the packed-reply unpacker
Outcome plist(const QByteArray &data);         // the property-list reader (and writing back)
Outcome replyDecoders(const QByteArray &data); // text, body and packed JSON, errorCode
Outcome records(const QByteArray &data);       // filling records from JSON and from maps
// The reply tunnel's following of the host's answers (see tunnelAnswers in
// FuzzTargets.cpp for the input's form): where it stops them does not
// depend on how their bytes arrive.
Outcome tunnelAnswers(const QByteArray &data);

// The areas' readers of what the server sends (AreaTargets.cpp). Each works
// in an app home folder of its own, as the signed-in teacher.
Outcome answers(const QByteArray &data);     // a child's answer package or answer JSON, filed, marked and packed
Outcome question(const QByteArray &data);    // the question JSON and the attachments it names
Outcome feed(const QByteArray &data);        // a class-circle page, applied and laid out
Outcome richText(const QByteArray &data);    // emoticons, phone numbers and links of a text, laid out
Outcome chat(const QByteArray &data);        // chat frames (see chatFrames) into the kit's store, voices decoded
Outcome library(const QByteArray &data);     // library replies: categories, albums, items, topics
Outcome attendance(const QByteArray &data);  // an attendance reply and the batch chooser over it
Outcome cameras(const QByteArray &data);     // the camera list reply (and the chat partner reply)
Outcome classList(const QByteArray &data);   // the teacher information, stored and walked to the class list
Outcome assignments(const QByteArray &data); // the assignment list and a hand-in list: rows, title lines, counts

// The frames of a chat input: chunks between "\n\x01"; a chunk starting
// with 'T' is a text frame, with 'B' a binary frame (the rest is the frame).
QList<std::pair<bool, QByteArray>> chatFrames(const QByteArray &data);

// A broken promise of the app: reports it and ends the program. Never for a
// step of the harness's own preparation (that input is Outcome::Unusable).
[[noreturn]] void broken(const char *what);

using Target = std::function<Outcome(const QByteArray &)>;
// Every target by the name of its folder under fuzz/corpus.
const QList<std::pair<QString, Target>> &targets();
// The target of that name; empty when there is none.
Target target(const QString &name);

// The application the targets run in, made once and kept to the end (the
// code reads the application's settings; text layout needs its fonts). The
// code's log lines are dropped; a fatal message still ends the program.
void startApplication(int &argc, char **argv);

} // namespace fuzz
