#pragma once
#include <QList>
#include <QString>

// A range of a text: location and length in UTF-16 code units, as QString
// counts them.
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    // True when the range lies wholly within a text of `textLength` units.
    bool isWithin(qsizetype textLength) const
    {
        return location >= 0 && length >= 0 && location <= textLength && length <= textLength - location;
    }
    // The written form "{location, length}" (log lines and test output).
    QString toString() const { return QStringLiteral("{%1, %2}").arg(location).arg(length); }

    bool operator==(const TextRange &) const = default;
};

// One clickable range of a display text and the text it stands for: what
// a tap on it reports.
struct RangeEntry
{
    TextRange range;
    QString value;

    bool operator==(const RangeEntry &) const = default;
};

using RangeEntryList = QList<RangeEntry>;
