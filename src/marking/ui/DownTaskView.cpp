/*
 * Lets the teacher tick children in a one-column table and passes the ticked ones to a
 * DownDelegate. Each redraw rebuilds every row widget from the record's `Selected` flag. Row taps
 * and the invert button change the flags and `m_selectedData` through TickedChildren.
 * `button(tag)` relies on the buttons sitting in `m_buttons` in tag order. Once PopupShrink has
 * begun closing the chooser, taps and buttons are ignored.
 */
#include "marking/ui/DownTaskView.h"

#include "core/CommonTools.h"
#include "core/ui/Common.h"
#include "core/ui/PopupShrink.h"
#include "marking/TickedChildren.h"
#include "platform/AppSettings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// A row: the name on the left, the check image at the right end.
QWidget *rowView(const QString &name, bool checked, int height)
{
    auto *row = new QWidget;
    // The row lets mouse events through, so a tap reaches the table cell and fires `cellClicked`.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 0, 15, 0);
    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("name"));
    label->setTextFormat(Qt::PlainText); // a child's name, never markup
    QFont font;
    // The text is 18 px, or 24 px on a tablet.
    font.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    auto *check = new QLabel;
    // The object name tells which image the row shows, so the tick state can be read from the
    // widget.
    check->setObjectName(checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    check->setFixedSize(14, 14);
    check->setScaledContents(true);
    check->setPixmap(QPixmap::fromImage(Common::GetYesNoPic(checked)));
    layout->addWidget(label, 1);
    layout->addWidget(check);
    row->setMinimumHeight(height);
    return row;
}

} // namespace

DownTaskView::DownTaskView(const QRect &frame, DownDelegate *delegate, const QSharedPointer<AsmMode> &task,
                           const StuAsmModeList &children, QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择"), parent),
      m_dataSource(children)
{
    setObjectName(QStringLiteral("DownTaskView"));
    m_delegate.set(delegate);
    connect(dimmingControl(), &QPushButton::clicked, this, &DownTaskView::removeSelf);
    const double cw = cframe().width(), ch = cframe().height();

    // The buttons are made in tag order 1, 2, 3, so `m_buttons[tag - 1]` holds that tag's button.
    // The invert button's `selected` property starts true.
    makeButton(InvertTag, QStringLiteral("反选"), 0.05 * cw)->setProperty("selected", true);
    makeButton(DownloadTag, QStringLiteral("下载"), 0.37 * cw);
    makeButton(CancelTag, QStringLiteral("取消"), cw - 0.31 * cw);

    heading()->setGeometry(QRectF(0, 0, cw, 0.12 * ch).toRect());
    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("StuTableView"));
    table->setGeometry(QRectF(5, 0.12 * ch, cw - 10, ch - 0.12 * ch - 60).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    // With no assignment, nothing is preselected.
    if (task)
        InitDateWith(*task);
    reloadData();
}

DownTaskView::~DownTaskView() = default;

QPushButton *DownTaskView::makeButton(int tag, const QString &text, double x)
{
    const double cw = cframe().width(), ch = cframe().height();
    QPushButton *button = Common::popupButton(tag, text, QRectF(x, ch - 30, 0.26 * cw, 20), panel());
    connect(button, &QPushButton::clicked, this, [this, tag] { SelectBtn(tag); });
    m_buttons.append(button);
    return button;
}

void DownTaskView::InitDateWith(const AsmMode &task)
{
    const int type = CommonTools::intValue(task.assignmentType);
    // Types 4, 5 and 6 tick every child. For any other type the method returns at once and leaves
    // the flags and `m_selectedData` as they were.
    if (type != 4 && type != 5 && type != 6)
        return;
    m_selectedData.clear();
    for (const auto &child : std::as_const(m_dataSource)) {
        child->Selected = true;
        m_selectedData.append(child);
    }
    reloadData();
}

void DownTaskView::reloadData()
{
    QTableWidget *table = this->table();
    const int height = qRound(rowHeight());
    table->setRowCount(int(m_dataSource.size()));
    for (int row = 0; row < m_dataSource.size(); ++row) {
        table->setRowHeight(row, height);
        const auto &child = m_dataSource.at(row);
        // setCellWidget replaces the row's previous widget, so each redraw builds fresh rows from
        // the flags.
        table->setCellWidget(row, 0, rowView(child->stuName, child->Selected, height));
    }
}

void DownTaskView::didSelectRow(int row)
{
    // Taps during the shrink or outside the rows change nothing.
    if (PopupShrink::isClosing(this) || row < 0 || row >= m_dataSource.size())
        return;
    TickedChildren::toggle(m_dataSource.at(row), m_selectedData);
    reloadData();
}

void DownTaskView::SelectBtn(int tag)
{
    if (PopupShrink::isClosing(this))
        return;
    switch (tag) {
    case InvertTag: {
        QPushButton *invert = button(InvertTag);
        // The property holds the last state and the new one is its negation, so presses alternate
        // between the two states.
        const bool selected = !invert->property("selected").toBool();
        invert->setProperty("selected", selected);
        TickedChildren::invert(m_dataSource, selected, m_selectedData);
        reloadData();
        return;
    }
    case DownloadTag: {
        // The delegate gets a copy taken before the call and is skipped when it is gone; the
        // chooser closes either way.
        const StuAsmModeList chosen = m_selectedData;
        if (DownDelegate *d = m_delegate.get())
            d->DownLoadTaskWith(chosen);
        removeSelf();
        return;
    }
    default:
        // CancelTag and any unknown tag close without calling the delegate.
        removeSelf();
        return;
    }
}

void DownTaskView::removeSelf()
{
    PopupShrink::removeWithShrink(this, PopupShrink::Look::Live);
}
