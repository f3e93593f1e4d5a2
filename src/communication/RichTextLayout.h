#pragma once
#include "communication/RangeEntry.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTextLayout>
#include <memory>
#include <optional>

class QPainter;

// The layout of one class-circle rich text: a plain text in "Helvetica" 15
// with coloured, clickable ranges and emoticons, broken into lines of the
// given width at any grapheme boundary, line i having its baseline at
// 15 + 25·i from the top. Each emoticon code of the text as received stands
// as one space in the display text; that space is widened to a 19-point slot
// that holds the emoticon's 15 × 15 picture.
//
// One line breaking serves drawing, measuring and hit-testing, so what is
// measured is what is drawn and tapped. Widget-free: measuring needs no view,
// and a view draws and hit-tests through the same object. Main thread only
// (it needs the application's fonts).
class RichTextLayout
{
public:
    static constexpr double kLinePitch = 25;
    static constexpr double kFirstBaseline = 15;
    static constexpr double kEmoticonSlot = 19;
    static constexpr double kEmoticonSide = 15;
    static constexpr int kFoldLines = 4;

    // One laid-out line.
    struct Line
    {
        int start = 0;     // first character
        int length = 0;    // characters on the line
        double width = 0;  // typographic width, trailing spaces included
        double ascent = 0; // an emoticon on the line raises it to 15
        double descent = 0;
        double baseline = 0; // from the top
    };

    // One emoticon as placed: its number and the square of its picture.
    struct Emoticon
    {
        QString number;
        int index = 0; // its character in the display text
        QRectF rect;
    };

    RichTextLayout();
    ~RichTextLayout();
    RichTextLayout(const RichTextLayout &) = delete;
    RichTextLayout &operator=(const RichTextLayout &) = delete;

    // The text font and the default colour of clickable ranges.
    static QFont font();
    static QColor defaultRangeColor();

    // The line width; a change lays the text out again.
    void setWidth(double width);
    double width() const { return m_width; }
    // Sets both texts and lays them out. The ranges (those that lie wholly
    // within the display text) are coloured with `rangeColor`.
    void setText(const QString &oldString, const QString &newString, const RangeEntryList &ranges = {},
                 const QColor &rangeColor = defaultRangeColor());

    QString oldString() const { return m_old; }
    QString newString() const { return m_new; }
    QStringList emotionNames() const { return m_emotionNames; }
    RangeEntryList attributedData() const { return m_ranges; }

    int lineCount() const { return int(m_lines.size()); }
    const QList<Line> &lines() const { return m_lines; }
    // 25 points per line; at most four lines when folded; 0 without text.
    double textHeight(bool fold) const;
    // The first character after the fourth line (the text's length when it
    // has four lines; 0 with fewer).
    int characterIndexAfterFold() const;

    // The caret position nearest to `point`, or nullopt when the point lies
    // outside every line's rectangle (0, 25·i, width, ascent + descent).
    std::optional<int> characterIndexAt(const QPointF &point) const;
    // The index in attributedData() of the first range that holds the caret
    // position `index` (its end counts).
    std::optional<int> entryAt(int index) const;
    // The rectangles that cover `range`, one per line it touches:
    // (x of its first character, 25·i, width, ascent + descent + 2).
    QList<QRectF> rectsForRange(const TextRange &range) const;

    // Where the emoticon pictures go: 2 points right of the slot's start,
    // the bottom 3 points below the baseline.
    const QList<Emoticon> &emoticons() const { return m_emoticons; }
    // Draws every line (without the pictures) in the painter's coordinates.
    void draw(QPainter *painter) const;

private:
    void relayout();

    double m_width = 0;
    QString m_old, m_new;
    QStringList m_emotionNames;
    QList<int> m_emoticonIndexes; // display-text characters that are emoticons
    RangeEntryList m_ranges;
    QColor m_rangeColor;
    std::unique_ptr<QTextLayout> m_layout;
    QList<Line> m_lines;
    QList<Emoticon> m_emoticons;
};
