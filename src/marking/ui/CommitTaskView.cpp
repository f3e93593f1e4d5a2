/*
 * Shows one assignment's children in a two-column table, name and tick, and hands the ticked ones
 * to the shared upload queue. The constructor drops children already queued for this assignment,
 * preselects by the assignment's type and draws the rows. Each row tap or select-all press goes
 * through TickedChildren with the records' `Selected` flags and `m_selectedSource`, then every row
 * is redrawn. Uploading passes each chosen child to ComitTask with this chooser's delegate and
 * closes; `closed` is emitted once, when the closing chooser is hidden.
 */
#include "marking/ui/CommitTaskView.h"

#include "core/JsonValue.h"
#include "core/ui/Common.h"
#include "marking/TickedChildren.h"
#include "marking/ui/ComitTask.h"
#include "marking/ui/comitTaskDelegate.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int kCheckColumnWidth = 24;
constexpr int kCloseMs = 200;
} // namespace

CommitTaskView::CommitTaskView(const QRect &frame, comitTaskDelegate *delegate, const AsmMode &asmMode,
                               const StuAsmModeList &children, QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择"), parent),
      m_dataSource(children), m_assignmentId(asmMode.assignmentId)
{
    setObjectName(QStringLiteral("CommitTaskView"));
    m_delegate.set(delegate);
    // A child still on its way to the server is not offered again.
    const ComitTask &queue = ComitTask::shareComit();
    // A null entry is kept here: InitDateWith skips it, reloadData gives it an empty, unticked row
    // and didSelectRow ignores taps on it.
    m_dataSource.removeIf([&queue, this](const QSharedPointer<StuAsmMode> &child) {
        return child && queue.isQueued(m_assignmentId, child->stuId);
    });
    connect(dimmingControl(), &QPushButton::clicked, this, &CommitTaskView::removeSelf);

    // P and Q are the panel's width and height, and the layout uses fractions of them, so the
    // three buttons start at 5 %, 37 % and 69 % of the width.
    const double P = cframe().width(), Q = cframe().height();
    roundPanel(15);

    m_btnSelectedAll = makeButton(1, 0.05 * P, QStringLiteral("反选"), &m_btnSelectedAllText);
    m_btnSelectedAll->setObjectName(QStringLiteral("BtnSelectedAll"));
    m_btnSelectedAll->setCheckable(true);
    m_btnSelectedAll->setChecked(true);
    m_btnStartDownLoad = makeButton(2, 0.37 * P, QStringLiteral("上传"), &m_btnStartDownLoadText);
    m_btnStartDownLoad->setObjectName(QStringLiteral("BtnStartDownLoad"));
    m_btnCancel = makeButton(3, P - 0.31 * P, QStringLiteral("取消"), &m_btnCancelText);
    m_btnCancel->setObjectName(QStringLiteral("BtnCancel"));

    heading()->setObjectName(QStringLiteral("heading"));
    heading()->setGeometry(QRectF(0, 0, P, 0.12 * Q).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("ComitTableView"));
    // The table fills the width less 5 px on each side, from below the 12 % heading to 60 px above
    // the bottom, which leaves room for the buttons at Q - 30.
    table->setGeometry(QRectF(5, 0.12 * Q, P - 10, Q - 0.12 * Q - 60).toRect());
    table->setColumnCount(2);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    // The tick column keeps a fixed 24 px and the name column stretches over the rest.
    table->setColumnWidth(1, kCheckColumnWidth);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });

    InitDateWith(asmMode);
    reloadData();
}

CommitTaskView::~CommitTaskView() = default;

QPushButton *CommitTaskView::makeButton(int tag, double x, const QString &title, QLabel **label)
{
    const double P = cframe().width(), Q = cframe().height();
    auto *button = new QPushButton(panel());
    // Each button is 26 % of the panel's width and 20 px high, with its top 30 px above the
    // panel's bottom edge.
    button->setGeometry(QRectF(x, Q - 30, 0.26 * P, 20).toRect());
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { background: rgb(143, 195, 31); border: none; "
                                         "border-radius: 8px; }"));
    button->setProperty("tag", tag);
    *label = new QLabel(title, button);
    (*label)->setGeometry(0, 0, button->width(), button->height());
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font;
    font.setPixelSize(16);
    (*label)->setFont(font);
    (*label)->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    // A checkable button turns itself over before `clicked`; SelectBtn does
    // that for the select-all button, so it is set back first.
    connect(button, &QPushButton::clicked, this, [this, button, tag] {
        if (button->isCheckable())
            button->setChecked(!button->isChecked());
        SelectBtn(tag);
    });
    return button;
}

void CommitTaskView::InitDateWith(const AsmMode &asmMode)
{
    // The type is stored as text and read as a number; "5" and "6" tick every child, and any other
    // value clears every tick.
    const qint64 type = jsonInt(QJsonValue(asmMode.assignmentType.text()));
    m_selectedSource.clear();
    for (const auto &child : std::as_const(m_dataSource)) {
        if (!child)
            continue;
        if (type == 5 || type == 6) {
            child->Selected = true;
            m_selectedSource.append(child);
        } else {
            child->Selected = false; // no tick without a choice
        }
    }
    reloadData();
}

void CommitTaskView::reloadData()
{
    QTableWidget *table = this->table();
    // Every row is rebuilt from the records' `Selected` flags, so the ticks on screen follow the
    // flags and not earlier cell widgets.
    table->clearContents();
    table->setRowCount(int(m_dataSource.size()));
    const int height = qRound(rowHeight());
    for (int row = 0; row < m_dataSource.size(); ++row) {
        const auto &child = m_dataSource.at(row);
        auto *item = new QTableWidgetItem(child ? child->stuName.text() : QString());
        item->setForeground(Qt::black);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, 0, item);
        table->setCellWidget(row, 1, checkMark(child && child->Selected));
        table->setRowHeight(row, height);
    }
}

void CommitTaskView::didSelectRow(int row)
{
    // Taps outside the rows or on a null entry are ignored.
    if (row < 0 || row >= m_dataSource.size() || !m_dataSource.at(row))
        return;
    // The flag and the selection list both go to TickedChildren, and the whole table is then
    // redrawn to show the result.
    TickedChildren::toggle(m_dataSource.at(row), m_selectedSource);
    reloadData();
}

void CommitTaskView::SelectBtn(int tag)
{
    switch (tag) {
    case 1: {
        // This is reached from the click handler after it has undone Qt's own toggle, so each
        // press flips the state exactly once; the new state goes to TickedChildren::invert.
        m_btnSelectedAll->setChecked(!m_btnSelectedAll->isChecked());
        TickedChildren::invert(m_dataSource, m_btnSelectedAll->isChecked(), m_selectedSource);
        m_btnSelectedAllText->setText(QStringLiteral("反选"));
        reloadData();
        break;
    }
    case 2:
        for (const auto &child : std::as_const(m_selectedSource))
            UPloadOneTask(child);
        removeSelf();
        break;
    case 3:
        removeSelf();
        break;
    default:
        break;
    }
}

void CommitTaskView::UPloadOneTask(const QSharedPointer<StuAsmMode> &child)
{
    // The queue takes what it needs here, on the main thread, and packs the
    // child on its own worker.
    ComitTask &task = ComitTask::shareComit();
    // The delegate is set again before every upload because the queue is shared and reports to
    // whichever delegate was set last.
    task.setDelegate(delegate());
    task.uploadZipFile(m_assignmentId, child);
}

void CommitTaskView::removeSelf()
{
    // A second close request, such as a dimming tap during the shrink, is ignored so the animation
    // starts only once.
    if (m_closing)
        return;
    m_closing = true;
    // As every chooser of its kind goes: taking no taps, which reach what
    // it uncovers once the rest of the tap that closed it has gone by.
    shrinkAway(kCloseMs);
}

void CommitTaskView::hideEvent(QHideEvent *event)
{
    PopupPanelView::hideEvent(event);
    // Only a hide caused by closing emits `closed`, and only once.
    if (m_closing && !m_closedSent) {
        m_closedSent = true;
        Q_EMIT closed();
    }
}
