/*
 * Builds the type chooser as a one-column table inside the popup panel, with one centred label per
 * item. Both a tapped cell and the veil lead to closing. The heading takes the first row height
 * and the table takes the rest of the panel.
 */
#include "communication/ui/MessageTypeView.h"

#include "core/ui/Common.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

MessageTypeView::MessageTypeView(const QRect &frame, MessageTypeDelegate *delegate, const QStringList &items,
                                 QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择类别"), parent),
      m_items(items)
{
    setObjectName(QStringLiteral("MessageTypeView"));
    setDelegate(delegate);
    // A tap on the veil only shrinks the chooser away; the delegate hears nothing.
    connect(dimmingControl(), &QPushButton::clicked, this, &MessageTypeView::removeSelf);

    roundPanel(15);

    const QRectF cframe = this->cframe();
    const double rowHeight = this->rowHeight();
    heading()->setObjectName(QStringLiteral("title"));
    heading()->setGeometry(QRectF(0, 0, cframe.width(), rowHeight).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("CATableView"));
    table->setGeometry(QRectF(0, rowHeight, cframe.width(), cframe.height() - rowHeight).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setRowCount(int(m_items.size()));
    const int width = int(cframe.width());
    for (int row = 0; row < m_items.size(); ++row) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("item"));
        label->setTextFormat(Qt::PlainText);
        label->setText(m_items.at(row));
        label->setAlignment(Qt::AlignCenter);
        // Each label's font comes from Common::fittingFont, starting at 17 points and bounded by
        // the panel's width.
        label->setFont(Common::fittingFont(m_items.at(row), 17, width));
        label->setStyleSheet(QStringLiteral("QLabel { color: rgb(254, 116, 114); background: transparent; }"));
        // The labels let clicks through to the table so that cellClicked fires for taps on the
        // text.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        table->setCellWidget(row, 0, label);
        table->setRowHeight(row, qRound(rowHeight));
    }
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
}

MessageTypeView::~MessageTypeView() = default;

void MessageTypeView::didSelectRow(int row)
{
    // While the chooser is shrinking, taps are ignored, so a second tap during the 200 ms close
    // cannot choose twice.
    if (isShrinking() || row < 0 || row >= m_items.size())
        return;
    if (MessageTypeDelegate *d = delegate())
        d->ChoseMessageType(m_items.at(row));
    removeSelf();
}

void MessageTypeView::removeSelf()
{
    shrinkAway(kCloseMs);
}
