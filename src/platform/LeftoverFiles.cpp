/*
 * Recognises names that interrupted writers leave behind and removes the matching files from a
 * folder; removeIn accepts any predicate, and isUnfinished is one such predicate.
 */
#include "platform/LeftoverFiles.h"

#include <QDir>
#include <QRegularExpression>

namespace LeftoverFiles {

bool isUnfinished(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
        return true;
    // For example, "notes.txt.AbCdEf" matches, but "notes.AbCdEf" does not, because there must be
    // an extension before the six letters.
    static const QRegularExpression atomicTemporary(QStringLiteral("^[^.].*\\.[^.]+\\.[A-Za-z]{6}$"));
    return atomicTemporary.match(name).hasMatch();
}

int removeIn(const QString &folder, const std::function<bool(const QString &)> &match)
{
    QDir dir(folder);
    int removed = 0;
    // Hidden and System also list dot-names and broken links; directories are excluded.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (match(name))
            removed += dir.remove(name) ? 1 : 0;
    }
    return removed;
}

} // namespace LeftoverFiles
