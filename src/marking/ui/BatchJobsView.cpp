#include "marking/ui/BatchJobsView.h"

#include "core/ui/Common.h"
#include "core/ui/PopupShrink.h"
#include "marking/TickedChildren.h"
#include "marking/ui/BatchCollectionViewCell.h"
#include "marking/ui/ComitTask.h"
#include "marking/ui/MarkingImages.h"
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/CaretLift.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

namespace {
constexpr int kItemWidth = 60;
constexpr int kItemHeight = 30;
constexpr int kInset = 5;
constexpr int kSpacing = 10;
constexpr int kRemarkHeight = 70;
constexpr int kScoreRowFromBottom = 65; // the flower row's top, up from the panel's bottom
constexpr int kRemarkGap = 5;           // between the remark field and the flower row
} // namespace

BatchJobsView::BatchJobsView(const QRect &frame, const QString &assignmentId, comitTaskDelegate *delegate,
                             QWidget *parent)
    : QWidget(parent), m_assignmentId(assignmentId), m_content(new QWidget(this)), m_grid(new QScrollArea(m_content)),
      m_gridContent(new QWidget), m_remark(new QTextEdit(m_content)), m_placeholder(new QLabel(m_remark))
{
    MarkingImages::registerImages();
    InputGate::followShowing(this); // no tap reaches it before she has seen it
    setObjectName(QStringLiteral("BatchJobsView"));
    m_delegate.set(delegate);
    const double W = frame.width(), H = frame.height();
    setGeometry(0, 0, frame.width(), frame.height());
    const double cw = 0.82 * W, ch = 0.6 * H;

    auto *dimming = new QPushButton(this);
    dimming->setObjectName(QStringLiteral("dimmingControl"));
    dimming->setGeometry(rect());
    dimming->setFocusPolicy(Qt::NoFocus);
    dimming->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(128, 128, 128, 204); }"));
    connect(dimming, &QPushButton::clicked, this, &BatchJobsView::removeSelf);
    // The veil lies behind the panel: the panel is drawn over it, unfaded,
    // and takes its own taps.
    dimming->stackUnder(m_content);

    m_content->setObjectName(QStringLiteral("contentView"));
    m_content->setGeometry(QRectF(0.1 * W, 0.19 * H, cw, ch).toRect());
    m_content->setAttribute(Qt::WA_NoMousePropagation);
    m_panelOrigin = m_content->pos();
    auto *background = new QLabel(m_content);
    background->setGeometry(0, 0, m_content->width(), m_content->height());
    background->setScaledContents(true);
    background->setPixmap(Common::pixmapNamed(QStringLiteral("Bg_pop.png")));
    // The picture is the panel's backdrop: the grid and the remark field,
    // made before it, stay in front of it.
    background->lower();

    // Take the shared upload queue and let it report to the hub.
    ComitTask::shareComit().setDelegate(delegate);

    auto *title = new QLabel(QStringLiteral("作业批改-批量"), m_content);
    title->setObjectName(QStringLiteral("title"));
    const double titleHeight = 0.12 * ch;
    title->setGeometry(QRectF(0, 0, cw, titleHeight).toRect());
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont;
    titleFont.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));

    // The grid ends where the remark field begins, and the field ends above
    // the flower row: on a tall panel (a pad's) the grid gives up the room
    // that would put the field over the flowers.
    const double gridHeight = std::min(ch - 170, ch - kScoreRowFromBottom - kRemarkGap - kRemarkHeight - titleHeight);
    m_grid->setObjectName(QStringLiteral("collectionView"));
    m_grid->setGeometry(QRectF(5, titleHeight, cw - 10, std::max(0.0, gridHeight)).toRect());
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_gridContent->setStyleSheet(QStringLiteral("background: transparent;"));
    m_grid->setWidget(m_gridContent);
    m_grid->viewport()->setAutoFillBackground(false);

    m_remark->setObjectName(QStringLiteral("remarkTextView"));
    m_remark->setGeometry(QRectF(10, m_grid->geometry().bottom() + 1, cw - 20, kRemarkHeight).toRect());
    QFont remarkFont(QStringLiteral("Times New Roman"));
    remarkFont.setPixelSize(18);
    m_remark->setFont(remarkFont);
    m_remark->setStyleSheet(
        QStringLiteral("QTextEdit { color: black; background: rgb(238, 238, 238); border: none; }"));
    m_remark->installEventFilter(this);
    m_placeholder->setObjectName(QStringLiteral("pText"));
    m_placeholder->setGeometry(0, 0, 200, 30);
    m_placeholder->setFont(remarkFont);
    m_placeholder->setText(QStringLiteral("输入评语..."));
    m_placeholder->setStyleSheet(QStringLiteral("QLabel { color: rgb(181, 181, 182); background: transparent; }"));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *strip = new KeyboardToolbar(m_remark);
    connect(strip, &KeyboardToolbar::doneClicked, this, &BatchJobsView::pickerDoneClicked);

    Keyboard &keyboard = Keyboard::shared();
    connect(&keyboard, &Keyboard::keyboardWillShow, this, [this](const QRect &, int ms) { keepRemarkVisible(ms); });
    connect(&keyboard, &Keyboard::keyboardWillHide, this, [this](const QRect &, int ms) { keyboardWillHide(ms); });
    // The caret moves, the remark scrolls under it: the line she types is
    // brought into sight each time.
    connect(m_remark, &QTextEdit::cursorPositionChanged, this, [this] { keepRemarkVisible(0); });
    connect(m_remark->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { keepRemarkVisible(0); });

    auto *scoreView = new QWidget(m_content);
    scoreView->setObjectName(QStringLiteral("setScoreView"));
    scoreView->setGeometry(QRectF(0, ch - kScoreRowFromBottom, cw, 30).toRect());
    for (int i = 0; i < 5; ++i) {
        auto *flower = new QPushButton(scoreView);
        flower->setObjectName(QStringLiteral("flower%1").arg(i));
        flower->setGeometry(10 + 26 * i, 0, 25, 25);
        flower->setFocusPolicy(Qt::NoFocus);
        flower->setIconSize(QSize(25, 25));
        flower->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        connect(flower, &QPushButton::clicked, this, [this, i] { ScoreBtnClick(i); });
        m_flowers.append(flower);
    }
    ScoreBtnClick(-1); // no flower lit, no score

    makeButton(InvertTag, QStringLiteral("反选"), 0.05 * cw)->setProperty("selected", true);
    makeButton(UploadTag, QStringLiteral("上传"), 0.37 * cw);
    makeButton(CancelTag, QStringLiteral("取消"), cw - 0.31 * cw);

    getCanOptionStuList();
}

BatchJobsView::~BatchJobsView() = default;

QPushButton *BatchJobsView::makeButton(int tag, const QString &text, double x)
{
    const double cw = m_content->width(), ch = m_content->height();
    QPushButton *button = Common::popupButton(tag, text, QRectF(x, ch - 30, 0.26 * cw, 20), m_content);
    connect(button, &QPushButton::clicked, this, [this, tag] { SelectBtn(tag); });
    m_buttons.append(button);
    return button;
}

void BatchJobsView::getCanOptionStuList()
{
    m_dataSource.clear();
    m_selectedSource.clear();
    const ModifyMode &modify = ModifyMode::shared();
    const ComitTask &queue = ComitTask::shareComit();
    for (const auto &child : modify.TaskWaitBatchArr) {
        const QString status = child->statusId;
        // A child still on its way to the server is not offered again.
        if ((status == QLatin1String("5") || status == QLatin1String("6")) &&
            modify.dataCountDic.contains(child->stuId) && !queue.isQueued(m_assignmentId, child->stuId)) {
            child->Selected = true;
            m_dataSource.append(child);
            m_selectedSource.append(child);
        }
    }
    reloadData();
}

void BatchJobsView::reloadData()
{
    // A tap reloads from inside the tapped tile's own event: the tiles are
    // updated in place, never deleted under it.
    if (m_tiles.size() == m_dataSource.size()) {
        for (int i = 0; i < m_tiles.size(); ++i)
            static_cast<BatchCollectionViewCell *>(m_tiles.at(i))
                ->setChecked(m_dataSource.at(i)->Selected, m_dataSource.at(i)->stuName.text());
        return;
    }
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const int width = m_grid->viewport()->width();
    const int perRow = std::max(1, (width - 2 * kInset + kSpacing) / (kItemWidth + kSpacing));
    for (int i = 0; i < m_dataSource.size(); ++i) {
        const QRect frame(kInset + (i % perRow) * (kItemWidth + kSpacing),
                          kInset + (i / perRow) * (kItemHeight + kSpacing), kItemWidth, kItemHeight);
        auto *cell = new BatchCollectionViewCell(frame, m_gridContent);
        cell->setObjectName(QStringLiteral("batchCollectionViewIndentifier"));
        cell->setChecked(m_dataSource.at(i)->Selected, m_dataSource.at(i)->stuName.text());
        cell->setProperty("index", i);
        cell->installEventFilter(this);
        cell->show();
        m_tiles.append(cell);
    }
    const int rows = (int(m_dataSource.size()) + perRow - 1) / perRow;
    m_gridContent->resize(width, 2 * kInset + rows * kItemHeight + std::max(0, rows - 1) * kSpacing);
}

void BatchJobsView::didSelectItem(int index)
{
    if (PopupShrink::isClosing(this) || index < 0 || index >= m_dataSource.size())
        return;
    TickedChildren::toggle(m_dataSource.at(index), m_selectedSource);
    reloadData();
}

bool BatchJobsView::isLit(int index) const
{
    return m_flowers.value(index) && m_flowers.at(index)->property("lit").toBool();
}

void BatchJobsView::ScoreBtnClick(int tag)
{
    for (int i = 0; i < m_flowers.size(); ++i) {
        const bool lit = i <= tag;
        m_flowers.at(i)->setProperty("lit", lit);
        m_flowers.at(i)->setIcon(
            QIcon(MarkingImages::pixmap(lit ? QStringLiteral("flower-on.png") : QStringLiteral("flower-off.png"))));
    }
    m_score = tag + 1;
}

void BatchJobsView::SelectBtn(int tag)
{
    if (PopupShrink::isClosing(this))
        return;
    switch (tag) {
    case InvertTag: {
        QPushButton *invert = button(InvertTag);
        const bool selected = !invert->property("selected").toBool();
        invert->setProperty("selected", selected);
        invert->findChild<QLabel *>(QStringLiteral("caption"))
            ->setText(selected ? QStringLiteral("反选") : QStringLiteral("全选"));
        TickedChildren::invert(m_dataSource, selected, m_selectedSource);
        reloadData();
        return;
    }
    case UploadTag:
        Commit();
        return;
    default:
        removeSelf();
        return;
    }
}

void BatchJobsView::Commit()
{
    if (m_selectedSource.isEmpty()) {
        ProgressHUD::showErrorWithStatus(QStringLiteral("请选择操作学生!"));
        return;
    }
    if (m_score == 0) {
        ProgressHUD::showErrorWithStatus(QStringLiteral("请评分!"));
        return;
    }
    if (m_remarkText.isEmpty()) {
        ProgressHUD::showErrorWithStatus(QStringLiteral("请输入评语!"));
        return;
    }
    if (comitTaskDelegate *d = m_delegate.get())
        d->showComitStatus(QStringLiteral("等待上传..."));
    // The upload queue takes each child on the main thread, where the records
    // live, and packs it on its own worker; the children go in order.
    for (const auto &child : std::as_const(m_selectedSource))
        UPloadOneTask(child);
    removeSelf();
}

void BatchJobsView::UPloadOneTask(const QSharedPointer<StuAsmMode> &child)
{
    ComitTask &queue = ComitTask::shareComit();
    queue.setDelegate(m_delegate.get());
    queue.commitBatchJobs(m_assignmentId, child, QString::number(m_score), m_remarkText);
}

void BatchJobsView::pickerDoneClicked()
{
    m_remarkText = m_remark->toPlainText();
    m_placeholder->setVisible(m_remarkText.isEmpty());
}

bool BatchJobsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_remark) {
        if (event->type() == QEvent::FocusIn)
            m_placeholder->hide();
        else if (event->type() == QEvent::FocusOut)
            pickerDoneClicked();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant index = watched->property("index");
        if (index.isValid())
            didSelectItem(index.toInt());
    }
    return QWidget::eventFilter(watched, event);
}

// The panel rises with the keyboard by the keyboard's height less 0.3 of the
// overlay's height, which on a phone brings the remark above it; where that
// is not enough (a pad's taller overlay) it rises on until the caret clears
// the keyboard, as she types line after line, but never so far that the
// caret leaves the overlay at the top.
void BatchJobsView::keepRemarkVisible(int durationMs)
{
    const Keyboard &keyboard = Keyboard::shared();
    QWidget *top = AppWindow::forWidget(this);
    if (!isVisible() || !top || !keyboard.isVisible() || keyboard.input() != m_remark)
        return;
    // In the overlay's coordinates, with the panel in its place.
    const QRect caret = CaretLift::caretIn(m_remark, m_content).translated(m_panelOrigin);
    const QRect frame = keyboard.frame();
    const int keyboardTop = mapFrom(top, frame.topLeft()).y();
    const int least = qRound(frame.height() - 0.3 * height());
    const int lift = CaretLift::lift(caret, keyboardTop, m_lift, least);
    if (lift != m_lift)
        slidePanel(lift, durationMs);
}

void BatchJobsView::keyboardWillHide(int durationMs)
{
    slidePanel(0, durationMs);
}

void BatchJobsView::slidePanel(int lift, int durationMs)
{
    m_lift = lift;
    if (m_slide)
        m_slide->stop();
    const QPoint to = m_panelOrigin - QPoint(0, lift);
    if (durationMs <= 0) {
        m_content->move(to);
        return;
    }
    m_slide = new QPropertyAnimation(m_content, "pos", this);
    m_slide->setDuration(durationMs);
    m_slide->setEndValue(to);
    m_slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void BatchJobsView::removeSelf()
{
    disconnect(&Keyboard::shared(), nullptr, this, nullptr);
    PopupShrink::removeWithShrink(this, PopupShrink::Look::Live);
}
