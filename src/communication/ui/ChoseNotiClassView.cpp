/*
 * Builds and runs the class chooser popup. The constructor lays out the heading, a one-column
 * table and three buttons as fractions of the panel frame, and reloadRows rebuilds every row
 * widget from m_classes. Row taps flip a class's selected flag and keep m_selected in tick order;
 * the buttons select all, hand the selection to the delegate, or cancel. Each handler ignores
 * input once the panel has started shrinking away.
 */
#include "communication/ui/ChoseNotiClassView.h"

#include "core/ui/Common.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

ChoseNotiClassView::ChoseNotiClassView(const QRect &frame, ChoseClassDelegate *delegate, const ClassModelList &classes,
                                       QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择班级"), parent),
      m_classes(classes)
{
    setObjectName(QStringLiteral("ChoseNotiClassView"));
    // Held weakly: delegate() turns null when the composer is gone, which is why the Done branch
    // checks it.
    m_delegate.set(delegate);
    connect(dimmingControl(), &QPushButton::clicked, this, &ChoseNotiClassView::removeSelf);

    QWidget *panel = this->panel();
    roundPanel(15);

    // The heading takes the top 12% of the panel and the table the rest less 30 for the buttons;
    // with ph = 400 the heading is 48 high, the table runs from y 48 for 322, and the buttons sit
    // at y 370.
    const double pw = cframe().width(), ph = cframe().height();
    heading()->setGeometry(QRectF(0, 5, pw, 0.12 * ph).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("CNClassTableView"));
    table->setGeometry(QRectF(5, 0.12 * ph, pw, 0.88 * ph - 30).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    reloadRows();

    const QStringList titles = {QStringLiteral("全选"), QStringLiteral("完成"), QStringLiteral("取消")};
    // Left edges at 5%, 37% and 69% of the panel, each button 26% wide; with pw = 300 they start
    // at 15, 111 and 207 and are 78 wide.
    const double xs[] = {0.05, 0.37, 0.69};
    for (int i = 0; i < 3; ++i) {
        // Tags start at 1, so button(tag) finds a button again at index tag - 1.
        const int tag = i + 1;
        QPushButton *button = Common::popupButton(tag, titles.at(i), QRectF(xs[i] * pw, ph - 30, 0.26 * pw, 20), panel,
                                                  QRectF(0, 0, 0.24 * pw, 20), 14);
        connect(button, &QPushButton::clicked, this, [this, tag] { SelectBtn(tag); });
        m_buttons.append(button);
    }
}

ChoseNotiClassView::~ChoseNotiClassView() = default;

QPushButton *ChoseNotiClassView::button(int tag) const
{
    // value() yields null for any tag outside 1 to 3 instead of failing.
    return m_buttons.value(tag - 1);
}

void ChoseNotiClassView::reloadRows()
{
    QTableWidget *table = this->table();
    const double rowHeight = this->rowHeight();
    const int width = int(cframe().width()) - 30;
    table->setRowCount(int(m_classes.size()));
    for (int row = 0; row < m_classes.size(); ++row) {
        const ClassModel &model = *m_classes.at(row);
        auto *cell = new QWidget;
        // The cell lets clicks through to the table, so cellClicked and didSelectRow see every tap
        // on the row.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(10, 0, 10, 0);
        auto *name = new QLabel;
        name->setObjectName(QStringLiteral("className"));
        name->setTextFormat(Qt::PlainText);
        name->setText(model.className);
        // The class name's font is shrunk to fit the row width less room for the tick and margins.
        name->setFont(Common::fittingFont(model.className, 17, width - 24));
        name->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
        auto *tick = new QLabel;
        tick->setObjectName(QStringLiteral("tick"));
        tick->setFixedSize(14, 14);
        tick->setScaledContents(true);
        tick->setPixmap(QPixmap::fromImage(Common::GetYesNoPic(model.selected)));
        tick->setProperty("selected", model.selected);
        layout->addWidget(name, 1);
        layout->addWidget(tick);
        table->setCellWidget(row, 0, cell);
        table->setRowHeight(row, qRound(rowHeight));
    }
}

void ChoseNotiClassView::didSelectRow(int row)
{
    if (isShrinking() || row < 0 || row >= m_classes.size())
        return;
    const QSharedPointer<ClassModel> &model = m_classes.at(row);
    // The model is a shared pointer, so the flag also changes for everyone else holding the same
    // ClassModel.
    model->selected = !model->selected;
    if (model->selected)
        m_selected.append(model);
    else
        m_selected.removeAll(model);
    // Rows are rebuilt entirely so the tick picture follows the new flag.
    reloadRows();
}

void ChoseNotiClassView::SelectBtn(int tag)
{
    if (isShrinking())
        return;
    switch (tag) {
    case 1:
        // Select-all replaces the tick order with list order and ticks every class; a later tap
        // unticks one and removes it again.
        m_selected = m_classes;
        for (const auto &model : std::as_const(m_classes))
            model->selected = true;
        reloadRows();
        break;
    case 2:
        // With nothing ticked Done is ignored and the chooser stays open.
        if (m_selected.isEmpty())
            return;
        if (ChoseClassDelegate *d = delegate())
            d->GetSelectedClass(m_selected);
        removeSelf();
        break;
    case 3:
        removeSelf();
        break;
    default:
        break;
    }
}

void ChoseNotiClassView::removeSelf()
{
    // Closing always runs through the shrink animation; isShrinking then blocks further taps until
    // the view is gone.
    shrinkAway(kCloseMs);
}
