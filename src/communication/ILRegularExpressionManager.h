#pragma once
#include "communication/RangeEntry.h"

#include <QStringList>
#include <optional>

// The pattern services of the class circle's rich text: emoticon codes,
// phone numbers and web links. Every range counts UTF-16 code units.
class ILRegularExpressionManager
{
public:
    ILRegularExpressionManager() = delete;

    // The emoticon code of class-circle texts, "[em:<number>:]"; capture
    // group 1 is the number. Only ASCII digits count as digits.
    static const QString &emoticonPattern();

    // The range of every match of `pattern` (compiled case-insensitively) in
    // `text`, in text order; empty when nothing matches; nullopt when the
    // pattern does not compile.
    static std::optional<QList<TextRange>> itemIndexesWithPattern(const QString &pattern, const QString &text);
    // Every phone number of `text` as an entry {range: the number}.
    static RangeEntryList matchMobileLink(const QString &text);
    // Every web link of `text` as an entry {range: the link}.
    static RangeEntryList matchWebLink(const QString &text);
};

// Text helpers that work with the ranges above.
namespace ILExtension {

// `text` with every listed range (ascending, not overlapping) replaced by
// `replacement`.
QString replaceCharactersAtIndexes(const QString &text, const QList<TextRange> &ranges, const QString &replacement);
// The text that capture group `group` took in each match of `pattern`
// (compiled case-insensitively) over `text`, in order; nullopt when the
// pattern is empty or does not compile.
std::optional<QStringList> itemsForPattern(const QString &text, const QString &pattern, int group);
// Where each listed range (ascending, not overlapping) lies, with length
// `length`, once every one of them has been replaced by a text of that length.
QList<TextRange> offsetRangesInArrayBy(const QList<TextRange> &ranges, qsizetype length);

} // namespace ILExtension
