/*
 * Paints each conversation row by hand from the model's roles. The portrait, either a cached image
 * or a generated placeholder, is centred vertically on the left. The time sits at the top right,
 * the title is elided into the room the time leaves, and the summary is elided below it. An unread
 * badge sits on the portrait's top-right corner, with a separator underneath. Row height and font
 * sizes depend on AppSettings::isPad.
 */
#include "ImConversationCell.h"

#include "platform/AppSettings.h"
#include "platform/im/ImConversationListModel.h"
#include "platform/im/ImPortraitCache.h"
#include "platform/ui/ImKitIcons.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

ImConversationCell::ImConversationCell(QObject *parent) : QStyledItemDelegate(parent)
{}

int ImConversationCell::rowHeight()
{
    // sizeHint uses this, so all rows share one height: 80 on a pad and 68 otherwise.
    return AppSettings::instance().isPad() ? 80 : 68;
}

QString ImConversationCell::badgeText(int unread)
{
    if (unread <= 0)
        return {};
    // For example, 5 gives "5" and 100 gives "99+". Zero or below gives an empty string, and no
    // badge is drawn.
    return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

QSize ImConversationCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight());
}

void ImConversationCell::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect r = option.rect;
    // Saved here and restored at the end, so the fonts, pens and brushes set here do not carry
    // over to the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(r, (option.state & QStyle::State_Selected) ? QColor(230, 230, 230) : QColor(Qt::white));

    const int type = index.data(ImConversationListModel::ConversationTypeRole).toInt();
    const QString title = index.data(ImConversationListModel::TitleRole).toString();
    const QString target = index.data(ImConversationListModel::TargetIdRole).toString();
    const int side = kPortrait;
    // Centred vertically. In a 68-pixel row the portrait's top is r.top() + 10.
    const QRect portrait(r.left() + 12, r.top() + (r.height() - side) / 2, side, side);

    QImage picture;
    const QString url = index.data(ImConversationListModel::PortraitUrlRole).toString();
    if (!url.isEmpty())
        picture = ImPortraitCache::shared().portrait(url);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(portrait), 6, 6);
        // A nested save keeps the rounded clip to the portrait alone.
        p->save();
        p->setClipPath(clip);
        p->drawImage(portrait, picture);
        p->restore();
    } else {
        p->drawPixmap(portrait, ImKitIcons::placeholderPortrait(target, title, side, type == 2));
    }

    const bool pad = AppSettings::instance().isPad();
    const int left = portrait.right() + 12;
    QFont timeFont = option.font;
    timeFont.setPixelSize(pad ? 14 : 12);
    const QString time = ImTime::listText(index.data(ImConversationListModel::TimeRole).toLongLong(), ImTime::now());
    // The time's width is measured first, so the title can stop short of it.
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
    p->setFont(timeFont);
    p->setPen(QColor(160, 160, 160));
    p->drawText(QRect(r.right() - 12 - timeWidth, portrait.top(), timeWidth, side / 2), Qt::AlignRight | Qt::AlignTop,
                time);

    QFont titleFont = option.font;
    titleFont.setPixelSize(pad ? 20 : 16);
    p->setFont(titleFont);
    p->setPen(Qt::black);
    // The title ends 12 pixels left of the time. For a 375-wide row at x 0 with a time 40 wide,
    // left is 71 and the width is 374 − 24 − 40 − 71 = 239.
    const QRect titleRect(left, portrait.top(), r.right() - 24 - timeWidth - left, side / 2);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop,
                QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));

    QFont summaryFont = option.font;
    summaryFont.setPixelSize(pad ? 16 : 14);
    p->setFont(summaryFont);
    p->setPen(QColor(140, 140, 140));
    const QRect summaryRect(left, portrait.top() + side / 2, r.right() - 12 - left, side / 2);
    p->drawText(summaryRect, Qt::AlignLeft | Qt::AlignBottom,
                QFontMetrics(summaryFont)
                    .elidedText(index.data(ImConversationListModel::SummaryRole).toString(), Qt::ElideRight,
                                summaryRect.width()));

    const QString badge = badgeText(index.data(ImConversationListModel::UnreadRole).toInt());
    if (!badge.isEmpty()) {
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(11);
        const int h = 18;
        // At least as wide as it is high, so short counts get a circle and longer ones a pill.
        // Radius h/2 rounds the ends.
        const int w = std::max(h, QFontMetrics(badgeFont).horizontalAdvance(badge) + 8);
        // Centred near the portrait's right edge and raised 6 pixels above its top.
        const QRect disc(portrait.right() - w / 2 - 2, portrait.top() - 6, w, h);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(240, 60, 60));
        p->drawRoundedRect(disc, h / 2.0, h / 2.0);
        p->setFont(badgeFont);
        p->setPen(Qt::white);
        p->drawText(disc, Qt::AlignCenter, badge);
    }

    // No separator is drawn under the last row.
    if (index.row() < index.model()->rowCount() - 1) {
        p->setPen(QPen(QColor(225, 225, 225), 1));
        // The +0.5 puts the 1-pixel line on the row's bottom pixel row.
        p->drawLine(QPointF(left, r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
    }
    p->restore();
}
