/*
 * Lays out one class-circle text with QTextLayout and answers drawing, sizing and hit-testing from
 * that single layout. setText stores the received and display texts, keeps the ranges that fit,
 * and maps each emoticon code of the received text to its one-character place in the display text.
 * setWidth and setText both end in relayout(), which rebuilds the QTextLayout, its formats, the
 * Line records and the emoticon rectangles. The query methods read m_lines and m_layout as the
 * last relayout left them, and draw does nothing before the first one.
 */
#include "communication/RichTextLayout.h"

#include "communication/ILRegularExpressionManager.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace {
// Any visible letter would do here: relayout subtracts this letter's own advance from the slot
// width, so the slot measures 19 points whichever letter is used.
constexpr QChar kSlotLetter = u'x';
}

RichTextLayout::RichTextLayout() : m_rangeColor(defaultRangeColor())
{}

RichTextLayout::~RichTextLayout() = default;

QFont RichTextLayout::font()
{
    QFont f(QStringLiteral("Helvetica"));
    f.setPixelSize(15);
    return f;
}

QColor RichTextLayout::defaultRangeColor()
{
    return QColor(108, 118, 163);
}

void RichTextLayout::setWidth(double width)
{
    // Exact comparison, so only an unchanged width skips the relayout.
    if (width == m_width)
        return;
    m_width = width;
    relayout();
}

void RichTextLayout::setText(const QString &oldString, const QString &newString, const RangeEntryList &ranges,
                             const QColor &rangeColor)
{
    m_old = oldString;
    m_new = newString;
    // An invalid colour, such as a default-constructed QColor, falls back to the default range
    // colour.
    m_rangeColor = rangeColor.isValid() ? rangeColor : defaultRangeColor();
    m_ranges.clear();
    // A range that runs past the display text is dropped rather than clipped, so entryAt's indexes
    // count only the kept entries, not those passed in.
    for (const RangeEntry &entry : ranges)
        if (entry.range.isWithin(m_new.size()))
            m_ranges.append(entry);

    // The codes of the text as received, their numbers, and the one-character
    // places they take in the display text: all from the same pattern over
    // the same text, so they agree in count and order.
    const QString &pattern = ILRegularExpressionManager::emoticonPattern();
    const QList<TextRange> codes =
        ILRegularExpressionManager::itemIndexesWithPattern(pattern, m_old).value_or(QList<TextRange>());
    m_emotionNames = ILExtension::itemsForPattern(m_old, pattern, 1).value_or(QStringList());
    m_emoticonIndexes.clear();
    // Each code collapses to a one-character place, shifted by the codes before it: in
    // "a[em:12:]b" the code {1, 8} becomes {1, 1}, and in "[em:1:][em:2:]" the codes {0, 7} and
    // {7, 7} become {0, 1} and {1, 1}.
    const QList<TextRange> places = ILExtension::offsetRangesInArrayBy(codes, 1);
    // A place outside the display text is stored as -1 instead of being skipped, so that
    // m_emoticonIndexes stays aligned with m_emotionNames by position; relayout reads both with
    // the same i.
    for (qsizetype i = 0; i < places.size() && i < m_emotionNames.size(); ++i)
        m_emoticonIndexes.append(places.at(i).isWithin(m_new.size()) ? int(places.at(i).location) : -1);
    relayout();
}

void RichTextLayout::relayout()
{
    m_lines.clear();
    m_emoticons.clear();
    // An emoticon's slot is laid out as an invisible letter rather than the
    // space it is, so that it breaks like a picture and never hangs past the
    // line's end as a trailing space would.
    QString laidOut = m_new;
    // Only the copy is changed; m_new keeps its spaces for newString() and the ranges.
    for (int index : std::as_const(m_emoticonIndexes))
        if (index >= 0)
            laidOut[index] = kSlotLetter;
    m_layout = std::make_unique<QTextLayout>(laidOut, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    // Keeps trailing spaces in naturalTextWidth, so each Line's width covers them, as the hit
    // rectangles rely on.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);

    const QFont base = font();
    const QFontMetricsF metrics(base);
    QList<QTextLayout::FormatRange> formats;
    for (const RangeEntry &entry : std::as_const(m_ranges)) {
        QTextLayout::FormatRange f;
        f.start = int(entry.range.location);
        f.length = int(entry.range.length);
        f.format.setForeground(m_rangeColor);
        formats.append(f);
    }
    for (int index : std::as_const(m_emoticonIndexes)) {
        if (index < 0)
            continue;
        // The slot: the character's own advance plus spacing up to 19 points.
        QTextLayout::FormatRange f;
        f.start = index;
        f.length = 1;
        f.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // Absolute spacing is added after the character: with an advance of 7.5 for the letter,
        // the spacing is 11.5 and the slot advances 19 points in all.
        f.format.setFontLetterSpacing(kEmoticonSlot - metrics.horizontalAdvance(kSlotLetter));
        // The letter is invisible; the picture is drawn separately by the caller from emoticons().
        f.format.setForeground(Qt::transparent);
        formats.append(f);
    }
    m_layout->setFormats(formats);

    // With no text, the formats are set but no line is made, so lineCount() and textHeight() are
    // 0.
    if (m_new.isEmpty())
        return;
    // A width of zero or less, as before any setWidth call, still lays the text out at one point,
    // so lines then hold very few characters.
    const double lineWidth = std::max(m_width, 1.0);
    m_layout->beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        // The pitch is fixed whatever the line's own metrics: baselines at 15, 40, 65 and so on;
        // the line is placed so that its ascent ends on that baseline.
        const double baseline = kFirstBaseline + kLinePitch * i;
        line.setPosition(QPointF(0, baseline - line.ascent()));
        Line l;
        l.start = line.textStart();
        l.length = line.textLength();
        l.width = line.naturalTextWidth();
        l.ascent = line.ascent();
        l.descent = line.descent();
        l.baseline = baseline;
        m_lines.append(l);
    }
    m_layout->endLayout();

    // Runs after endLayout because lineForTextPosition and cursorToX need the finished lines.
    for (qsizetype i = 0; i < m_emoticonIndexes.size(); ++i) {
        const int index = m_emoticonIndexes.at(i);
        if (index < 0)
            continue;
        const QTextLine line = m_layout->lineForTextPosition(index);
        if (!line.isValid())
            continue;
        // Only the Line record's ascent grows, not the QTextLayout line's, so drawing is unchanged
        // while hit and range rectangles get taller.
        Line &l = m_lines[line.lineNumber()];
        l.ascent = std::max(l.ascent, kEmoticonSide);
        // The picture square spans from 3 points below the baseline up to 15 points: with a
        // baseline of 15 it runs from y 3 to 18.
        const double x = line.cursorToX(index) + 2;
        m_emoticons.append(
            {m_emotionNames.at(i), index, QRectF(x, l.baseline + 3 - kEmoticonSide, kEmoticonSide, kEmoticonSide)});
    }
}

double RichTextLayout::textHeight(bool fold) const
{
    // Six lines give 150 points unfolded and 100 folded.
    const int lines = fold ? std::min(lineCount(), kFoldLines) : lineCount();
    return kLinePitch * lines;
}

int RichTextLayout::characterIndexAfterFold() const
{
    // With three or fewer lines nothing is folded away, which is signalled by 0.
    if (m_lines.size() < kFoldLines)
        return 0;
    const Line &fourth = m_lines.at(kFoldLines - 1);
    return fourth.start + fourth.length;
}

std::optional<int> RichTextLayout::characterIndexAt(const QPointF &point) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        // Each line's rectangle starts at its pitch slot, 25 points per line, not at the line's
        // laid-out top.
        const QRectF rect(0, kLinePitch * i, l.width, l.ascent + l.descent);
        if (rect.contains(point))
            return m_layout->lineAt(i).xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    }
    return std::nullopt;
}

std::optional<int> RichTextLayout::entryAt(int index) const
{
    for (int i = 0; i < m_ranges.size(); ++i) {
        const TextRange &r = m_ranges.at(i).range;
        // The end is inclusive, so at the boundary shared by two adjacent ranges the earlier one
        // wins.
        if (r.location <= index && index <= r.end())
            return i;
    }
    return std::nullopt;
}

QList<QRectF> RichTextLayout::rectsForRange(const TextRange &range) const
{
    QList<QRectF> rects;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        // Each range is clipped to the line; an empty overlap, including any zero-length range,
        // yields no rectangle for that line.
        const qsizetype start = std::max<qsizetype>(l.start, range.location);
        const qsizetype end = std::min<qsizetype>(l.start + l.length, range.end());
        if (start >= end)
            continue;
        const QTextLine line = m_layout->lineAt(i);
        const double x1 = line.cursorToX(int(start));
        const double x2 = line.cursorToX(int(end));
        rects.append(QRectF(x1, kLinePitch * i, x2 - x1, l.ascent + l.descent + 2));
    }
    return rects;
}

void RichTextLayout::draw(QPainter *painter) const
{
    // m_layout is created only by relayout(), so nothing is drawn before the first setText or
    // setWidth.
    if (!m_layout)
        return;
    painter->save();
    painter->setPen(Qt::black);
    for (int i = 0; i < m_layout->lineCount(); ++i)
        m_layout->lineAt(i).draw(painter, QPointF(0, 0));
    painter->restore();
}
