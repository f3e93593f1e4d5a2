/*
 * Builds the layout model of one class-circle row. setMessageBody copies the post's text, pictures
 * and favour flag and works out each comment's name ranges from the raw reply fields. The
 * measuring methods then turn texts into display texts, gather their clickable ranges through
 * matchString and measure heights with RichTextLayout. measureForWidth drives one full pass: it
 * empties the per-comment lists that calculateReplyHeightWithWidth appends to, and that method
 * also measures the pictures. For comments, matchString relies on m_replyIndex, which the comment
 * loop sets just before each call.
 */
#include "communication/YMTextData.h"

#include "communication/ILRegularExpressionManager.h"
#include "communication/RichTextLayout.h"
#include "platform/AppSettings.h"

namespace {

// The height of a text measured in a layout of the given width.
float measure(const QString &text, const QString &display, float width, bool fold, int *lines = nullptr)
{
    // A fresh layout is made for each call, and the line count is read from the same layout, so
    // the count always matches the returned height.
    RichTextLayout layout;
    layout.setWidth(width);
    layout.setText(text, display);
    if (lines)
        *lines = layout.lineCount();
    return float(layout.textHeight(fold));
}

// The getters return these by reference when there is no post, so they need static lifetime; a
// local empty list would dangle.
const QList<WFReplyBody> kNoReplies;
const QStringList kNoNames;

} // namespace

YMTextData::YMTextData() = default;

void YMTextData::setMessageBody(const QSharedPointer<WFMessageBody> &body)
{
    m_messageBody = body;
    showImageArray = body ? body->posterPostImage : QStringList();
    // Every new post starts folded, whatever state the row held before.
    foldOrNot = true;
    showShuoShuo = body ? body->posterContent : QString();
    // The name ranges are ready before any measuring; matchString later keeps only those that
    // still fit the comment's display line.
    defineAttrData = findAttrWith(replyDataSource());
    hasFavour = body && body->isFavour;
}

const QList<WFReplyBody> &YMTextData::replyDataSource() const
{
    return m_messageBody ? m_messageBody->posterReplies : kNoReplies;
}

const QStringList &YMTextData::favourArray() const
{
    return m_messageBody ? m_messageBody->posterFavour : kNoNames;
}

QList<QList<TextRange>> YMTextData::findAttrWith(const QList<WFReplyBody> &replies)
{
    QList<QList<TextRange>> all;
    all.reserve(replies.size());
    for (const WFReplyBody &reply : replies) {
        const qsizetype n = reply.replyUser.size();
        // For replyUser "Ann" (n = 3), the range (0, 5) covers "  Ann". For "  Ann回复Bo:", the
        // answered name starts past the two spaces, the name and the two characters of 回复, at n +
        // 4 = 7, with length 2.
        QList<TextRange> names{{0, n + 2}};
        if (!reply.repliedUser.isEmpty())
            names.append({n + 4, reply.repliedUser.size()});
        all.append(names);
    }
    return all;
}

QString YMTextData::displayText(const QString &text)
{
    const auto codes =
        ILRegularExpressionManager::itemIndexesWithPattern(ILRegularExpressionManager::emoticonPattern(), text);
    // value_or hands over an empty range list when the matcher finds no emoticon codes.
    return ILExtension::replaceCharactersAtIndexes(text, codes.value_or(QList<TextRange>()), QStringLiteral(" "));
}

float YMTextData::deviceConstant()
{
    return AppSettings::instance().isPad() ? 80 : 40;
}

float YMTextData::screenWidth()
{
    return float(AppSettings::instance().effectiveSize().width());
}

float YMTextData::pictureSide()
{
    float s = screenWidth();
    if (AppSettings::instance().isPad())
        s -= 40;
    // On a 375-point phone the side is (375 − 40 − 25) / 3 − 2 ≈ 101.3. On a 768-point pad it is
    // (728 − 80 − 25) / 3 − 2 ≈ 205.7.
    return (s - deviceConstant() - 20 - 5) / 3 - 2;
}

void YMTextData::measureForWidth(float width)
{
    completionShuoshuo = displayText(showShuoShuo);
    matchString(completionShuoshuo, Kind::Body);
    RichTextLayout layout;
    // A single layout yields the folded height, the whole height and the line count, so all three
    // come from the same line breaks.
    layout.setWidth(textWidth(width));
    layout.setText(showShuoShuo, completionShuoshuo);
    shuoshuoHeight = float(layout.textHeight(true));
    unFoldShuoHeight = float(layout.textHeight(false));
    islessLimit = layout.lineCount() <= RichTextLayout::kFoldLines;
    // The comment pass appends to these lists, so they are emptied first; without this, every new
    // measurement would double them.
    completionReplySource.clear();
    attributedDataReply.clear();
    // The comment pass also sets showImageHeight, through calculateShowImageHeight.
    replyHeight = calculateReplyHeightWithWidth(width);
    favourHeight = calculateFavourHeightWithWidth(width);
    measuredWidth = width;
}

float YMTextData::calculateShuoshuoHeightWithWidth(float width, bool unFoldState)
{
    completionShuoshuo = displayText(showShuoShuo);
    matchString(completionShuoshuo, Kind::Body);
    int lines = 0;
    // The text is folded unless unFoldState is set; islessLimit comes from the line count of the
    // same layout.
    const float height = measure(showShuoShuo, completionShuoshuo, textWidth(width), !unFoldState, &lines);
    islessLimit = lines <= RichTextLayout::kFoldLines;
    return height;
}

float YMTextData::calculateFavourHeightWithWidth(float width)
{
    showFavour = favourArray().join(QLatin1Char(','));
    completionFavour = displayText(showFavour);
    matchString(completionFavour, Kind::Favour);
    return measure(showFavour, completionFavour, favourWidth(width), false);
}

float YMTextData::calculateReplyHeightWithWidth(float width)
{
    float total = 0;
    const QList<WFReplyBody> &replies = replyDataSource();
    for (qsizetype i = 0; i < replies.size(); ++i) {
        // matchString reads m_replyIndex to find this comment's name ranges, so it must be set
        // before that call.
        m_replyIndex = i;
        const QString line = replies.at(i).line();
        const QString display = displayText(line);
        completionReplySource.append(display);
        matchString(display, Kind::Comment);
        // Each comment adds 5 points of spacing: two comments 17 points tall give 44.
        total += measure(line, display, textWidth(width), false) + 5;
    }
    calculateShowImageHeight();
    return total;
}

void YMTextData::calculateShowImageHeight()
{
    if (showImageArray.isEmpty()) {
        showImageArray.clear();
        return;
    }
    // This is a ceiling division: 1 to 3 pictures make 1 row, 4 make 2, 6 make 2.
    const qsizetype rows = (showImageArray.size() - 1) / 3 + 1;
    // Each row adds a 10-point gap below a picture side.
    showImageHeight = (pictureSide() + 10) * float(rows);
}

void YMTextData::matchString(const QString &text, Kind kind)
{
    switch (kind) {
    case Kind::Body:
        attributedDataShuoshuo = ILRegularExpressionManager::matchMobileLink(text);
        attributedDataShuoshuo += ILRegularExpressionManager::matchWebLink(text);
        break;
    case Kind::Favour: {
        attributedDataFavour.clear();
        // Each name's range covers it as the line shows it: a name's own
        // emoticon codes shorten it there, and the names after it move.
        qsizetype position = 0;
        for (const QString &name : favourArray()) {
            const qsizetype shown = displayText(name).size();
            attributedDataFavour.append({{position, shown}, name});
            // The + 1 skips the "," separator. Names "A" and "Bc" give the ranges (0, 1) and (2,
            // 2).
            position += shown + 1;
        }
        break;
    }
    case Kind::Comment: {
        RangeEntryList entries = ILRegularExpressionManager::matchMobileLink(text);
        entries += ILRegularExpressionManager::matchWebLink(text);
        // Names whose own emoticon codes shortened the line may no longer
        // fit it; those are left out.
        if (m_replyIndex < defineAttrData.size())
            for (const TextRange &r : defineAttrData.at(m_replyIndex))
                if (r.isWithin(text.size()))
                    entries.append({r, text.mid(r.location, r.length)});
        attributedDataReply.append(entries);
        break;
    }
    }
}
