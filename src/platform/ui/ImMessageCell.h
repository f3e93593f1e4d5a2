#pragma once
#include "platform/im/ImTypes.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;

// One message of the kit's conversation screen: the time above a new run,
// the sender's portrait (left for others, right for the user), the sender's
// name in a discussion, and the bubble with the text, the picture (decoded
// on a worker) or the voice mark and length; a mark for a message being
// sent or not sent.
class ImMessageCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Layout
    {
        QRect time; // empty when the message continues a run
        QRect portrait;
        QRect name; // empty unless a discussion message from someone else
        QRect bubble;
        QRect content;
        QRect status; // the sending or failed mark, empty for neither
        int height = 0;
    };

    explicit ImMessageCell(QAbstractItemView *view);

    // Where everything goes for a row `width` wide.
    Layout layout(const ImMessage &message, bool showsTime, int width) const;
    // The message whose voice is playing (0: none).
    void setPlayingMessage(qint64 messageId);
    qint64 playingMessage() const { return m_playing; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int kPortrait = 40;
    static constexpr int kMaxPicture = 150;

private:
    QSize pictureSize(const ImMessage &message) const;
    QImage thumbnail(const ImMessage &message) const;
    QFont textFont() const;

    QPointer<QAbstractItemView> m_view;
    mutable QHash<QString, QImage> m_thumbnails;
    // Row heights by message and time mark, for the width they were made
    // for: a list of thousands lays out without measuring every text again.
    mutable QHash<qint64, int> m_heights;
    mutable int m_heightsWidth = -1;
    mutable QSet<QString> m_decoding;
    qint64 m_playing = 0;
};
