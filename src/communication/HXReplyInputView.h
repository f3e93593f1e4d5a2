#pragma once
#include <QFont>
#include <QSizeF>
#include <QString>

// Text measures of the comment bar.
class HXReplyInputView
{
public:
    HXReplyInputView() = delete;

    // The size of the whole text on one line per paragraph, unbounded.
    static QSizeF sizeForFont(const QString &text, const QFont &font);
    // The size of the text laid out within `bound`'s width, wrapping at word
    // boundaries and inside a word too long for a line; width and height
    // rounded up to whole points. `bound`'s height does not cut the text.
    static QSizeF sizeForFont(const QString &text, const QFont &font, const QSizeF &bound);
};
