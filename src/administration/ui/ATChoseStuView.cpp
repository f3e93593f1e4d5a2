/*
 * Builds the batch chooser on a PopupPanelView: a one-column table of children shown as
 * ATChoiceRow widgets, plus five tagged buttons on the panel. m_selection is an ATBatchSelection
 * built from the given records and holds the ticks. A row click toggles one tick and 全选 calls
 * pressAll; both then rebuild every row through reloadData. A status button sends its status text
 * and the chosen records to the delegate and closes the chooser. Any other tag closes it without a
 * report. Clicks that arrive while PopupShrink reports the view as closing are ignored.
 */
#include "administration/ui/ATChoseStuView.h"

#include "administration/Attendance.h"
#include "administration/ui/ATChoiceRow.h"
#include "core/ui/Common.h"
#include "core/ui/PopupShrink.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

ATChoseStuView::ATChoseStuView(const QRect &frame, ATChoseStuDelegate *delegate, const ATStatusModeList &records,
                               QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择"), parent),
      m_selection(records)
{
    m_delegate.set(delegate);
    connect(dimmingControl(), &QPushButton::clicked, this, &ATChoseStuView::removeSelf);
    const QRectF cframe = this->cframe();
    const double cw = cframe.width(), ch = cframe.height();

    // The three status buttons share the bottom strip, each 26% of the panel wide, with 5% outer
    // margins and 6% gaps. For a 300 px panel, x is 15, 111 and 207, and the width is 78.
    makeButton(DaoYuanTag, QStringLiteral("到园"), QRectF(0.05 * cw, ch - 30, 0.26 * cw, 20),
               QStringLiteral("rgb(143, 195, 31)"), 20);
    makeButton(WeiDaoTag, QStringLiteral("未到"), QRectF(0.37 * cw, ch - 30, 0.26 * cw, 20),
               QStringLiteral("rgb(254, 116, 114)"), 20);
    makeButton(QingJiaTag, QStringLiteral("请假"), QRectF(0.69 * cw, ch - 30, 0.26 * cw, 20),
               QStringLiteral("rgb(164, 189, 243)"), 20);
    QPushButton *all = makeButton(AllTag, QStringLiteral("全选"), QRectF(5, 5, 0.2 * cw, 0.08 * ch), {}, 0.08 * ch);
    // Takes the first QLabel child of the 全选 button, which reloadData later rewrites.
    m_allText = all->findChild<QLabel *>();
    makeButton(CancelTag, QStringLiteral("取消"), QRectF(0.8 * cw, 5, 0.15 * cw, 0.11 * ch), {}, 0.08 * ch);

    QFont headingFont;
    headingFont.setPixelSize(18);
    heading()->setFont(headingFont);
    heading()->setObjectName(QStringLiteral("title"));
    // The heading spans the space between the 全选 button's right edge (5 + 0.2 × cw) and an equal
    // margin on the right.
    const double side = 5 + 0.2 * cw;
    heading()->setGeometry(QRectF(side, 0, cw - 2 * side, 0.12 * ch).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("ATStuTableView"));
    // The table starts under the heading band, which is 12% of the height, and stops 35 px above
    // the panel's bottom. That leaves room for the status buttons at ch − 30.
    table->setGeometry(QRectF(5, 0.12 * ch, cw - 10, ch - 0.12 * ch - 35).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    reloadData();
}

ATChoseStuView::~ATChoseStuView() = default;

QPushButton *ATChoseStuView::makeButton(int tag, const QString &text, const QRectF &frame, const QString &background,
                                        double labelHeight)
{
    QPushButton *button =
        Common::popupButton(tag, text, frame, panel(), QRectF(0, 0, frame.width(), labelHeight), 16, background);
    // Each button reports its own tag, so SelectBtn decides by the tag alone.
    connect(button, &QPushButton::clicked, this, [this, tag] { SelectBtn(tag); });
    m_buttons.append(button);
    return button;
}

QPushButton *ATChoseStuView::button(int tag) const
{
    // Searches the made buttons by their "tag" property and returns null for an unknown tag.
    for (QPushButton *b : m_buttons) {
        if (b->property("tag").toInt() == tag)
            return b;
    }
    return nullptr;
}

void ATChoseStuView::reloadData()
{
    QTableWidget *table = this->table();
    const ATStatusModeList &records = m_selection.records();
    const int height = qRound(rowHeight());
    // Each reload builds a new ATChoiceRow for every row from the current records, so the ticks
    // always mirror m_selection.
    table->setRowCount(int(records.size()));
    for (int row = 0; row < records.size(); ++row) {
        table->setRowHeight(row, height);
        table->setCellWidget(row, 0,
                             new ATChoiceRow(records.at(row)->ATUserName, records.at(row)->selected,
                                             QSize(table->viewport()->width(), height)));
    }
    // Shows 反选 when every record is ticked, and 全选 otherwise.
    m_allText->setText(m_selection.allSelected() ? QStringLiteral("反选") : QStringLiteral("全选"));
}

void ATChoseStuView::didSelectRow(int row)
{
    if (PopupShrink::isClosing(this))
        return;
    m_selection.toggle(row);
    reloadData();
}

void ATChoseStuView::SelectBtn(int tag)
{
    if (PopupShrink::isClosing(this))
        return;
    switch (tag) {
    case DaoYuanTag:
    case WeiDaoTag:
    case QingJiaTag:
        if (ATChoseStuDelegate *delegate = m_delegate.get())
            delegate->SetStuStatus(Attendance::statusTexts().at(tag - 1), m_selection.chosen());
        removeSelf();
        return;
    case AllTag:
        m_selection.pressAll();
        reloadData();
        return;
    // Covers CancelTag and any unknown tag.
    default:
        removeSelf();
        return;
    }
}

void ATChoseStuView::removeSelf()
{
    PopupShrink::removeWithShrink(this);
}
