#pragma once
#include <QStyledItemDelegate>

// One row of the kit's conversation list: portrait (with the unread badge
// on its corner), title, time, and the latest message in one line; a
// separator under every row but the last.
class ImConversationCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ImConversationCell(QObject *parent = nullptr);

    static int rowHeight();
    static constexpr int kPortrait = 48;
    // The badge's text: the count, "99+" above 99, empty for none.
    static QString badgeText(int unread);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
