#pragma once
#include "communication/RangeEntry.h"
#include "communication/WFMessageBody.h"

#include <QSharedPointer>
#include <QStringList>

// The layout model of one class-circle row: from its post it derives the
// display texts (emoticon codes replaced by one space each), their clickable
// ranges (phone numbers, links, names), the heights of the text, favour,
// comment and picture blocks for a width, and the fold state of the text.
// Heights are measured with the same line breaking the row draws with.
// Main thread only.
class YMTextData
{
public:
    YMTextData();

    // The post. Assigning it derives the fields below and folds the text
    // again; nothing is measured here.
    QSharedPointer<WFMessageBody> messageBody() const { return m_messageBody; }
    void setMessageBody(const QSharedPointer<WFMessageBody> &body);

    // The post's own comment and favour lists (shared, not copied); empty
    // without a post.
    const QList<WFReplyBody> &replyDataSource() const;
    const QStringList &favourArray() const;

    // Block heights in points, stored by the caller (showImageHeight by the
    // picture measure).
    float replyHeight = 0;
    float shuoshuoHeight = 0;
    float unFoldShuoHeight = 0;
    float favourHeight = 0;
    float showImageHeight = 0;

    QStringList completionReplySource;         // one display text per comment
    QList<RangeEntryList> attributedDataReply; // one range list per comment
    RangeEntryList attributedDataShuoshuo;     // the text's ranges
    RangeEntryList attributedDataFavour;       // the favour line's ranges
    QStringList showImageArray;                // picture URLs; emptied when none are measured
    QList<QList<TextRange>> defineAttrData;    // per comment, the ranges of its names
    bool hasFavour = false;
    bool foldOrNot = true;      // the text is shown folded
    QString showShuoShuo;       // the text as received
    QString completionShuoshuo; // its display text
    QString showFavour;         // the favour names joined by ","
    QString completionFavour;   // its display text
    bool islessLimit = false;   // the whole text takes at most four lines
    float measuredWidth = 0;    // the view width measureForWidth() last measured for

    // Measures every block for the view width from one layout of each text:
    // the text's folded and whole heights (the folded one from the same
    // lines), the comments, the favour line and the pictures.
    void measureForWidth(float width);
    // The text's height for the width, folded or not; sets islessLimit,
    // completionShuoshuo and attributedDataShuoshuo.
    float calculateShuoshuoHeightWithWidth(float width, bool unFoldState);
    // The comment block's height; appends one display text and one range
    // list per comment (a caller measuring again empties both lists first)
    // and measures the pictures.
    float calculateReplyHeightWithWidth(float width);
    // The favour line's height; sets showFavour, completionFavour and
    // attributedDataFavour.
    float calculateFavourHeightWithWidth(float width);
    // Sets showImageHeight, or empties showImageArray when there are no pictures.
    void calculateShowImageHeight();

    // The name ranges of comment lines: (0, n + 2) over the two leading
    // spaces and the commenter's name, then the answered user's name.
    static QList<QList<TextRange>> findAttrWith(const QList<WFReplyBody> &replies);
    // A text with its emoticon codes replaced by one space each.
    static QString displayText(const QString &text);

    // The device's sizes: D is 40 on a phone and 80 on a pad; the width
    // that text blocks take is w − 30 − D; a picture's side comes from the
    // screen width (less 40 on a pad).
    static float deviceConstant();
    static float screenWidth();
    static float pictureSide();
    static float textWidth(float width) { return width - 30 - deviceConstant(); }
    // The favour line starts 20 points further right than the text, past
    // the thumbs-up icon, and so ends inside the grey box.
    static float favourWidth(float width) { return textWidth(width) - 20; }

private:
    enum class Kind { Body, Favour, Comment };
    void matchString(const QString &text, Kind kind);

    QSharedPointer<WFMessageBody> m_messageBody;
    qsizetype m_replyIndex = 0; // the comment being measured
};

using YMTextDataList = QList<QSharedPointer<YMTextData>>;
