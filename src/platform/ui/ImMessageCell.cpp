/*
 * Lays out and paints each row of a conversation list as a Qt item delegate. layout() computes
 * every rectangle of a row from the message and the row width, and both sizeHint and paint call
 * it, so what is measured is what is drawn. Row heights are cached per viewport width under a key
 * built from the message id and the time-mark flag. Pictures are decoded asynchronously, once per
 * path; when one arrives, the view lays out again and the row takes the picture's real size.
 * setPlayingMessage picks the voice row drawn in the highlight colour.
 */
#include "ImMessageCell.h"

#include "platform/AppSettings.h"
#include "platform/ImKit.h"
#include "platform/im/ImMedia.h"
#include "platform/im/ImMessageListModel.h"
#include "platform/im/ImPortraitCache.h"
#include "platform/ui/ImKitIcons.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {

constexpr int kBubbleMargin = 10;
constexpr int kBubblePad = 10;
constexpr int kTimeHeight = 30;
constexpr int kNameHeight = 18;

const QColor kOutgoingBubble(255, 214, 212);

// A 12-second voice message shows as 12 followed by two apostrophes.
QString voiceText(const ImMessage &m)
{
    return QStringLiteral("%1''").arg(m.duration);
}

} // namespace

ImMessageCell::ImMessageCell(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view)
{}

QFont ImMessageCell::textFont() const
{
    // The same font is used to measure text in layout and to draw it in paint, so wrapped lines
    // match the bubble: 18 px on a pad, 15 px otherwise.
    QFont font = m_view ? m_view->font() : QFont();
    font.setPixelSize(AppSettings::instance().isPad() ? 18 : 15);
    return font;
}

void ImMessageCell::setPlayingMessage(qint64 messageId)
{
    // Repaints the whole viewport so that both the previously playing row and the new one redraw.
    m_playing = messageId;
    if (m_view)
        m_view->viewport()->update();
}

QImage ImMessageCell::thumbnail(const ImMessage &m) const
{
    if (m.mediaPath.isEmpty())
        return {};
    const auto it = m_thumbnails.constFind(m.mediaPath);
    if (it != m_thumbnails.constEnd())
        return *it;
    // m_decoding stops a second decode of a path that is still in flight; once the picture
    // arrives, the cache lookup above answers first.
    if (!m_decoding.contains(m.mediaPath)) {
        m_decoding.insert(m.mediaPath);
        const QString path = m.mediaPath;
        // The callback may run after the delegate is gone; the QPointer turns it into a no-op. The
        // const_cast is needed only because this method is const.
        QPointer<ImMessageCell> self(const_cast<ImMessageCell *>(this));
        // Asks for a bound of 300 × 300, twice kMaxPicture, so that the picture stays sharp on 2×
        // screens.
        ImMedia::decodePictureAsync(path, QSize(kMaxPicture, kMaxPicture) * 2, this, [self, path](const QImage &image) {
            if (!self)
                return;
            self->m_thumbnails.insert(path, image);
            if (self->m_view) {
                // The row takes the picture's shape now.
                self->m_view->doItemsLayout();
                self->m_view->viewport()->update();
            }
        });
    }
    return {};
}

QSize ImMessageCell::pictureSize(const ImMessage &m) const
{
    const QImage image = thumbnail(m);
    // Until the picture is decoded, the row reserves a 120 × 120 placeholder.
    if (image.isNull())
        return QSize(120, 120);
    // The thumbnail was decoded at twice the size shown; small pictures keep
    // their own size.
    QSize size = image.size();
    // A 300 × 20 picture scales to 150 × 10, and expandedTo raises it to 150 × 40; a 100 × 60
    // picture keeps its size.
    if (size.width() > kMaxPicture || size.height() > kMaxPicture)
        size = size.scaled(QSize(kMaxPicture, kMaxPicture), Qt::KeepAspectRatio);
    return size.expandedTo(QSize(40, 40));
}

ImMessageCell::Layout ImMessageCell::layout(const ImMessage &m, bool showsTime, int width) const
{
    Layout l;
    // Starts 6 px down; a time strip is 24 px tall and moves the rest 30 px down.
    int y = 6;
    if (showsTime) {
        l.time = QRect(0, y, width, kTimeHeight - 6);
        y += kTimeHeight;
    }
    const bool mine = m.outgoing;
    l.portrait = QRect(mine ? width - kBubbleMargin - kPortrait : kBubbleMargin, y, kPortrait, kPortrait);
    // For incoming rows, the bubble starts 8 px right of the portrait: 10 + 40 − 1 + 8 = 57.
    // Outgoing bubbles are placed from the right further down.
    const int bubbleLeft = mine ? 0 : l.portrait.right() + 8;
    if (!mine && m.conversationType == ImConversationType::Discussion) {
        l.name = QRect(bubbleLeft, y, width - bubbleLeft - kBubbleMargin, kNameHeight);
        y += kNameHeight;
    }
    // Reserves both margins, portraits and gaps, plus 40 px and the padding. A 400 px row gives
    // 400 − 116 − 40 − 20 = 224, and it never drops below 60.
    const int maxContent = std::max(60, width - 2 * (kBubbleMargin + kPortrait + 8) - 40 - 2 * kBubblePad);
    QSize content;
    switch (m.kind) {
    case ImMessageKind::Text: {
        const QFontMetrics fm(textFont());
        // A height of 100000 leaves wrapping unbounded. Empty text is measured as one space, so
        // the bubble still has one line's height.
        content = fm.boundingRect(QRect(0, 0, maxContent, 100000), Qt::TextWrapAnywhere | Qt::TextWordWrap,
                                  m.content.isEmpty() ? QStringLiteral(" ") : m.content)
                      .size();
        content.setWidth(std::max(content.width(), 16));
        break;
    }
    case ImMessageKind::Image:
        content = m.mediaPath.isEmpty() ? QSize(80, 24) : pictureSize(m);
        break;
    case ImMessageKind::Voice:
        // The width grows 3 px per second of the clamped duration: 10 s gives 80, and 60 s or more
        // gives 230, capped at maxContent.
        content = QSize(std::min(maxContent, 50 + 3 * std::clamp(m.duration, 1, 60)), 24);
        break;
    }
    // A picture with a path fills its bubble edge to edge, and paint draws no bubble behind it.
    const int pad = m.kind == ImMessageKind::Image && !m.mediaPath.isEmpty() ? 0 : kBubblePad;
    // The bubble is at least one portrait tall, and the content is centred in it vertically: a 20
    // px line gives 40, not 40.
    const QSize bubble(content.width() + 2 * pad, std::max(kPortrait, content.height() + 2 * pad));
    // An outgoing bubble ends 8 px left of its portrait.
    const int bx = mine ? l.portrait.left() - 8 - bubble.width() : bubbleLeft;
    l.bubble = QRect(QPoint(bx, y), bubble);
    l.content = QRect(QPoint(bx + pad, y + (bubble.height() - content.height()) / 2), content);
    if (mine && m.status != ImSentStatus::Sent)
        l.status = QRect(bx - 26, y + (bubble.height() - 20) / 2, 20, 20);
    // QRect::bottom is inclusive, and the row keeps 8 px below whichever of bubble and portrait
    // reaches lower.
    l.height = std::max(l.bubble.bottom(), l.portrait.bottom()) + 8;
    return l;
}

QSize ImMessageCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Wrapping depends on width, so any width change drops every cached height.
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    if (width != m_heightsWidth) {
        m_heights.clear();
        m_heightsWidth = width;
    }
    const auto m = index.data(ImMessageListModel::MessageRole).value<ImMessage>();
    const bool showsTime = index.data(ImMessageListModel::ShowsTimeRole).toBool();
    // Message 7 caches under 14 without a time strip and under 15 with one, so both cases keep
    // their own height.
    const qint64 key = m.messageId * 2 + (showsTime ? 1 : 0);
    // Ids of 0 or below are never cached, so such rows are measured on every call.
    if (m.messageId > 0) {
        const auto it = m_heights.constFind(key);
        if (it != m_heights.constEnd())
            return QSize(width, *it);
    }
    const int height = layout(m, showsTime, width).height;
    // A picture still being decoded takes its final height later.
    if (m.messageId > 0 &&
        (m.kind != ImMessageKind::Image || m.mediaPath.isEmpty() || m_thumbnails.contains(m.mediaPath)))
        m_heights.insert(key, height);
    return QSize(width, height);
}

void ImMessageCell::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto m = index.data(ImMessageListModel::MessageRole).value<ImMessage>();
    // Uses the row's own width from the option, not the viewport width that sizeHint used.
    const Layout l = layout(m, index.data(ImMessageListModel::ShowsTimeRole).toBool(), option.rect.width());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // All layout rectangles are relative to the row, so the painter is moved to its corner.
    p->translate(option.rect.topLeft());

    if (!l.time.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        const QString text = ImTime::messageText(m.sentTime, ImTime::now());
        // The pill is the text width plus 16 px, centred on the strip and inset by 2 px top and
        // bottom.
        const int w = QFontMetrics(small).horizontalAdvance(text) + 16;
        const QRect pill(l.time.center().x() - w / 2, l.time.top() + 2, w, l.time.height() - 4);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 40));
        p->drawRoundedRect(pill, 4, 4);
        p->setPen(Qt::white);
        p->drawText(pill, Qt::AlignCenter, text);
    }

    // The sender's portrait and name from the kit's user records.
    const QString sender = m.outgoing ? ImKit::shared().currentUserId() : m.senderUserId;
    ImUserInfo info;
    // When no user record is cached, the name falls back to the user id for both the placeholder
    // letter and the name line.
    const bool known = ImKit::shared().cachedUserInfo(sender, &info);
    const QImage portrait =
        known && !info.portraitUri.isEmpty() ? ImPortraitCache::shared().portrait(info.portraitUri) : QImage();
    if (!portrait.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(l.portrait), 5, 5);
        p->save();
        p->setClipPath(clip);
        p->drawImage(l.portrait, portrait);
        p->restore();
    } else {
        p->drawPixmap(l.portrait,
                      ImKitIcons::placeholderPortrait(sender, known ? info.name : sender, kPortrait, false));
    }
    if (!l.name.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(12);
        p->setFont(small);
        p->setPen(QColor(140, 140, 140));
        p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, known && !info.name.isEmpty() ? info.name : sender);
    }

    const bool bare = m.kind == ImMessageKind::Image && !m.mediaPath.isEmpty();
    if (!bare) {
        p->setPen(m.outgoing ? Qt::NoPen : QPen(QColor(220, 220, 220)));
        p->setBrush(m.outgoing ? kOutgoingBubble : QColor(Qt::white));
        // The half-pixel inset puts the 1 px incoming border on the pixel grid.
        p->drawRoundedRect(QRectF(l.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    switch (m.kind) {
    case ImMessageKind::Text:
        p->setFont(textFont());
        p->setPen(Qt::black);
        p->drawText(l.content, Qt::TextWrapAnywhere | Qt::TextWordWrap, m.content);
        break;
    case ImMessageKind::Image: {
        // This also starts the decode when no thumbnail is cached yet.
        const QImage image = thumbnail(m);
        if (m.mediaPath.isEmpty()) {
            p->setPen(QColor(120, 120, 120));
            p->drawText(l.content, Qt::AlignCenter, m.summary());
        } else if (image.isNull()) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(225, 225, 225));
            p->drawRoundedRect(l.content, 6, 6);
        } else {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(l.content), 6, 6);
            p->save();
            p->setClipPath(clip);
            p->drawImage(l.content, image);
            p->restore();
        }
        break;
    }
    case ImMessageKind::Voice: {
        // Message id 0 never counts as playing, so the default m_playing of 0 marks no row.
        const bool playing = m.messageId != 0 && m.messageId == m_playing;
        const QColor mark = playing ? QColor(254, 116, 114) : QColor(90, 90, 90);
        // The wave sits on the bubble's portrait side and the length text on the other side; for
        // outgoing rows the wave is mirrored to open left.
        const QRect icon(m.outgoing ? l.content.right() - 22 : l.content.left(), l.content.top(), 22, 24);
        QPixmap wave = ImKitIcons::icon(ImKitIcons::Icon::Voice, 22, mark);
        if (m.outgoing)
            wave = wave.transformed(QTransform().scale(-1, 1));
        p->drawPixmap(icon, wave);
        QFont small = option.font;
        small.setPixelSize(13);
        p->setFont(small);
        p->setPen(QColor(90, 90, 90));
        p->drawText(l.content, (m.outgoing ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, voiceText(m));
        break;
    }
    }

    if (!l.status.isEmpty()) {
        if (m.status == ImSentStatus::Failed) {
            // Failed gets the red icon, and any other unsent status gets three grey dots.
            p->drawPixmap(l.status, ImKitIcons::icon(ImKitIcons::Icon::Failed, l.status.width()));
        } else {
            p->setPen(QColor(160, 160, 160));
            p->drawText(l.status, Qt::AlignCenter, QStringLiteral("···"));
        }
    }
    p->restore();
}
