#pragma once
#include <QByteArray>
#include <QString>

class SandboxServer;

// Uploaded portraits: kept under <data>/portraits with names the sandbox
// makes itself, and served back at /velmora/portrait/<file> and
// /velmora/portrait/thumb/<file> (the thumbnail is the same picture).
class Portraits
{
public:
    static void install(SandboxServer &server);
    // The address of a stored portrait; empty text when there is none.
    static QString url(const SandboxServer &server, const QString &file, bool thumb);
    // Stores a PNG or JPEG picture; the new file name, or empty text when
    // the bytes are no such picture or cannot be written.
    static QString save(const SandboxServer &server, const QString &owner, const QByteArray &data);
    static void remove(const SandboxServer &server, const QString &file);
};
