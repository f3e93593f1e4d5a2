/*
 * Keeps uploaded portraits as files under <data>/portraits and maps them to and from addresses.
 * install() serves the folder at two prefixes, and save() writes new bytes under a name it makes.
 * url() builds the address for a stored name, and remove() deletes a file by that name.
 */
#include "Portraits.h"

#include "SandboxServer.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

const QString kSubdir = QStringLiteral("portraits");

QString folder(const SandboxServer &server)
{
    return QDir(server.dataDir()).filePath(kSubdir);
}

} // namespace

void Portraits::install(SandboxServer &server)
{
    // The longer prefix first: "thumb/x.png" is no plain file name.
    server.addFiles(QStringLiteral("/velmora/portrait/thumb/"), kSubdir);
    server.addFiles(QStringLiteral("/velmora/portrait/"), kSubdir);
}

QString Portraits::url(const SandboxServer &server, const QString &file, bool thumb)
{
    if (file.isEmpty())
        return {};
    return server.baseUrl() +
           (thumb ? QStringLiteral("/velmora/portrait/thumb/") : QStringLiteral("/velmora/portrait/")) + file;
}

QString Portraits::save(const SandboxServer &server, const QString &owner, const QByteArray &data)
{
    QString suffix;
    // The kind comes from the leading bytes, either the PNG signature or the JPEG start marker;
    // anything else is refused before a file is made.
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        suffix = QStringLiteral(".png");
    else if (data.startsWith("\xff\xd8\xff"))
        suffix = QStringLiteral(".jpg");
    else
        return {};
    // The owner is an id from the database; the rest is made here.
    const QString name = QStringLiteral("%1-%2%3")
                             .arg(owner)
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                             .arg(suffix);
    // Owner 42 gives "42-", 16 hex digits and ".png". The finished name is still checked, since
    // the owner text could hold a path character.
    if (!SandboxServer::isPlainFileName(name) || !QDir().mkpath(folder(server)))
        return {};
    QSaveFile file(QDir(folder(server)).filePath(name));
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
    // leaves no partial portrait.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return {};
    return name;
}

void Portraits::remove(const SandboxServer &server, const QString &file)
{
    // Names that isPlainFileName() rejects are left untouched.
    if (SandboxServer::isPlainFileName(file))
        QFile::remove(QDir(folder(server)).filePath(file));
}
