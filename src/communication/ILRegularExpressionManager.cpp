/*
 * Finds phone numbers, web links and pattern matches in a text as UTF-16 ranges, and rewrites
 * texts at such ranges. Fixed patterns are compiled once, while caller patterns are compiled
 * through a small per-thread cache. replaceCharactersAtIndexes and offsetRangesInArrayBy pair up:
 * the first swaps each matched range for one replacement, and the second gives where each
 * replacement lands in the new text.
 */
#include "communication/ILRegularExpressionManager.h"

#include <QHash>
#include <QRegularExpression>

namespace {

const QRegularExpression::PatternOptions kMatchOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

const QRegularExpression &phonePattern()
{
    static const QRegularExpression re(QStringLiteral("(\\(86\\))?(13[0-9]|15[0-35-9]|18[0125-9])\\d{8}"),
                                       kMatchOptions);
    return re;
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression re(
        QStringLiteral(
            "((http[s]{0,1}|ftp)://[a-zA-Z0-9\\.\\-]+\\.([a-zA-Z]{2,4})(:\\d+)?(/[a-zA-Z0-9\\.\\-~!@#$%^&*+?:_/"
            "=<>]*)?)|(www\\.[a-zA-Z0-9\\.\\-]+\\.([a-zA-Z]{2,4})(:\\d+)?(/[a-zA-Z0-9\\.\\-~!@#$%^&*+?:_/"
            "=<>]*)?)"),
        kMatchOptions);
    return re;
}

RangeEntryList matches(const QRegularExpression &re, const QString &text)
{
    RangeEntryList entries;
    // capturedStart and capturedLength count UTF-16 units, matching QString indexes.
    for (const QRegularExpressionMatch &m : re.globalMatch(text))
        entries.append({{m.capturedStart(), m.capturedLength()}, m.captured()});
    return entries;
}

// The pattern compiled case-insensitively. Compiling costs far more than
// matching a short text, so each thread keeps the patterns it has compiled
// (a handful: the callers pass the emoticon pattern).
std::optional<QRegularExpression> caseInsensitive(const QString &pattern)
{
    // An empty pattern gives nullopt rather than matching everywhere.
    if (pattern.isEmpty())
        return std::nullopt;
    // Per thread, so callers on several threads need no lock.
    thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.constFind(pattern);
    if (it == compiled.cend()) {
        // Clearing everything at 16 entries bounds the cache without tracking which pattern was
        // used last.
        if (compiled.size() >= 16)
            compiled.clear();
        it = compiled.insert(pattern, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    }
    // Invalid patterns stay cached too, so they give nullopt each time without being compiled
    // again.
    if (!it->isValid())
        return std::nullopt;
    return *it;
}

} // namespace

const QString &ILRegularExpressionManager::emoticonPattern()
{
    // Matches tokens such as "[em:12:]", with the digits in capture group 1.
    static const QString pattern = QStringLiteral("\\[em:(\\d+):\\]");
    return pattern;
}

std::optional<QList<TextRange>> ILRegularExpressionManager::itemIndexesWithPattern(const QString &pattern,
                                                                                   const QString &text)
{
    const std::optional<QRegularExpression> re = caseInsensitive(pattern);
    if (!re)
        return std::nullopt;
    QList<TextRange> ranges;
    for (const QRegularExpressionMatch &m : re->globalMatch(text))
        ranges.append({m.capturedStart(), m.capturedLength()});
    return ranges;
}

RangeEntryList ILRegularExpressionManager::matchMobileLink(const QString &text)
{
    return matches(phonePattern(), text);
}

RangeEntryList ILRegularExpressionManager::matchWebLink(const QString &text)
{
    return matches(linkPattern(), text);
}

namespace ILExtension {

QString replaceCharactersAtIndexes(const QString &text, const QList<TextRange> &ranges, const QString &replacement)
{
    QString result = text;
    qsizetype shift = 0;
    for (const TextRange &r : ranges) {
        // Ranges must be ascending and non-overlapping positions in the original text; shift moves
        // each one into the already shortened result. Text "a[em:1:]b[em:22:]c" with ranges (1,7)
        // and (9,8) and "X": the first replace gives "aXb[em:22:]c" with shift 6, then (3,8) gives
        // "aXbXc".
        result.replace(r.location - shift, r.length, replacement);
        shift += r.length - replacement.size();
    }
    return result;
}

std::optional<QStringList> itemsForPattern(const QString &text, const QString &pattern, int group)
{
    const std::optional<QRegularExpression> re = caseInsensitive(pattern);
    if (!re)
        return std::nullopt;
    QStringList items;
    // A group the pattern lacks yields a null string for each match rather than failing.
    for (const QRegularExpressionMatch &m : re->globalMatch(text))
        items.append(m.captured(group));
    return items;
}

QList<TextRange> offsetRangesInArrayBy(const QList<TextRange> &ranges, qsizetype length)
{
    QList<TextRange> moved;
    moved.reserve(ranges.size());
    qsizetype shift = 0;
    for (const TextRange &r : ranges) {
        // The same walk as replaceCharactersAtIndexes, with each range shrunk to `length`. The
        // example above gives (1,1) and (3,1), the positions of both X's in "aXbXc".
        moved.append({r.location - shift, length});
        shift += r.length - length;
    }
    return moved;
}

} // namespace ILExtension
