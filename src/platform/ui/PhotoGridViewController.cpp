/*
 * Builds the picker's grid screen and keeps it in step with its PhotoPickerController. viewDidLoad
 * lays out a scroll area whose content grid puts the capture button at place 0 and each asset's
 * cell at place i + 1, wires every tap back to the picker, then sizes the cells, calls refresh and
 * starts the thumbnail reader. The picker calls refresh after each change, and refresh pulls the
 * tick numbers and the done-button state from it. Thumbnails come from a QtConcurrent task, and a
 * QFutureWatcher hands its results to the matching cells by asset index on the GUI thread.
 */
#include "platform/ui/PhotoGridViewController.h"

#include "platform/ui/AssetGridCell.h"
#include "platform/ui/PhotoPickerController.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Gap in pixels between cells and around the grid's edge; layoutCells subtracts it kColumns + 1
// times from the viewport width.
constexpr int kSpacing = 2;
// Side of the square that each thumbnail must cover; the reader scales each picture's original
// size until both sides reach at least this.
constexpr int kThumbnailSide = 200;

// A camera drawn for the video-capture cell.
QIcon cameraIcon()
{
    // Drawn at 48 × 48; viewDidLoad shows it at an icon size of 40 × 40.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(4, 14, 28, 22), 4, 4);
    QPolygonF lens;
    lens << QPointF(34, 21) << QPointF(44, 15) << QPointF(44, 35) << QPointF(34, 29);
    p.drawPolygon(lens);
    return QIcon(pm);
}

} // namespace

PhotoGridViewController::PhotoGridViewController(PhotoPickerController *picker, QList<Asset> assets)
    : m_picker(picker), m_assets(std::move(assets))
{
    setObjectName(QStringLiteral("photoGrid"));
    navigationItem()->setTitle(QStringLiteral("相机胶卷"));
}

PhotoGridViewController::~PhotoGridViewController()
{
    // Leave no reader running behind the screen.
    m_watcher.disconnect(this);
    // The reader sees the cancel only at its isCanceled check between pictures, so waitForFinished
    // may still wait for the picture being read.
    m_thumbnails.cancel();
    m_thumbnails.waitForFinished();
}

void PhotoGridViewController::viewDidLoad()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("photoGridScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    // Lets eventFilter lay the cells out again whenever the viewport is resized.
    m_scroll->viewport()->installEventFilter(this);

    m_content = new QWidget;
    m_layout = new QGridLayout(m_content);
    m_layout->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    m_layout->setSpacing(kSpacing);
    // Top-left alignment keeps a short grid packed at the top rather than spread over the
    // viewport.
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    m_capture = new QToolButton(m_content);
    m_capture->setObjectName(QStringLiteral("videoCaptureCell"));
    m_capture->setIcon(cameraIcon());
    m_capture->setIconSize(QSize(40, 40));
    m_capture->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_capture->setAutoRaise(true);
    m_capture->setFocusPolicy(Qt::NoFocus);
    connect(m_capture, &QToolButton::clicked, this, [this] {
        if (m_picker)
            m_picker->startVideoAssetsViewCell(m_capture);
    });
    m_layout->addWidget(m_capture, 0, 0);

    for (int i = 0; i < m_assets.size(); ++i) {
        auto *cell = new AssetGridCell(m_assets.at(i), m_content);
        cell->setObjectName(QStringLiteral("assetCell%1").arg(i));
        // With kColumns 4, asset 5 takes place 6, which is row 1, column 2.
        const int place = i + 1; // after the capture cell
        m_layout->addWidget(cell, place / kColumns, place % kColumns);
        connect(cell, &AssetGridCell::clicked, this, [this, cell] {
            if (m_picker)
                m_picker->assetTapped(cell->asset());
        });
        // m_cells keeps asset order, so an index here is the same index that cellAt and the
        // thumbnail results use.
        m_cells << cell;
    }
    m_scroll->setWidget(m_content);

    // Hidden and unplaced here; refresh puts it in the navigation item as the right bar button
    // only under multiple selection.
    m_done = new QPushButton(QStringLiteral("完成"), this);
    m_done->hide();
    m_done->setObjectName(QStringLiteral("photoPickerDone"));
    m_done->setFlat(true);
    m_done->setFocusPolicy(Qt::NoFocus);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_picker)
            m_picker->finish();
    });
    // Order matters: refresh needs m_done, and loadThumbnails needs m_cells filled so that cellAt
    // finds each result's cell.
    layoutCells();
    refresh();
    loadThumbnails();
}

AssetGridCell *PhotoGridViewController::cellAt(int index) const
{
    // Any index outside the cells gives null, including every index before viewDidLoad has built
    // them.
    return index >= 0 && index < m_cells.size() ? m_cells.at(index) : nullptr;
}

QAbstractButton *PhotoGridViewController::videoCaptureCell() const
{
    return m_capture;
}

void PhotoGridViewController::refresh()
{
    // The picker's setters call this at any time, possibly before viewDidLoad has made m_done and
    // the cells, so it returns early then.
    if (!m_picker || !isViewLoaded())
        return;
    for (AssetGridCell *cell : std::as_const(m_cells))
        cell->setSelectionNumber(m_picker->selectionNumber(cell->asset()));
    const bool multiple = m_picker->allowsMultipleSelection();
    if (multiple) {
        const int n = int(m_picker->selectedAssets().size());
        const int max = m_picker->maximumNumberOfSelection();
        // With 2 ticked and a maximum of 9 the label gains (2/9); with no maximum (0) it gains
        // (2); with none ticked it is the bare label.
        m_done->setText(n == 0    ? QStringLiteral("完成")
                        : max > 0 ? QStringLiteral("完成(%1/%2)").arg(n).arg(max)
                                  : QStringLiteral("完成(%1)").arg(n));
        m_done->setEnabled(m_picker->canFinish());
        m_done->adjustSize();
    }
    // A single pick ends with the tap itself; no done button then.
    QWidget *right = multiple ? m_done : nullptr;
    // The button is set only when it differs, so repeated refreshes leave the bar untouched.
    if (navigationItem()->rightBarButton() != right)
        navigationItem()->setRightBarButton(right);
}

bool PhotoGridViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Cells follow the width of the visible part of the grid.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutCells();
    return BaseViewController::eventFilter(watched, event);
}

void PhotoGridViewController::layoutCells()
{
    if (!m_scroll)
        return;
    const int width = m_scroll->viewport()->width();
    // A 400-pixel viewport gives (400 − 2 × 5) / 4 = 97 pixels per side; the floor of 20 keeps
    // cells visible in a very narrow viewport.
    const int side = std::max(20, (width - kSpacing * (kColumns + 1)) / kColumns);
    m_capture->setFixedSize(side, side);
    for (AssetGridCell *cell : std::as_const(m_cells))
        cell->setFixedSize(side, side);
}

void PhotoGridViewController::loadThumbnails()
{
    // With no assets nothing is read and the watcher is never connected.
    if (m_assets.isEmpty())
        return;
    // The result index matches the asset index because the reader adds exactly one result per
    // asset, in order.
    connect(&m_watcher, &QFutureWatcher<QImage>::resultReadyAt, this, [this](int index) {
        if (AssetGridCell *cell = cellAt(index))
            cell->setThumbnail(m_watcher.resultAt(index));
    });
    // The reader works on its own copies of the assets.
    m_thumbnails = QtConcurrent::run(
        [](QPromise<QImage> &promise, const QList<Asset> &assets) {
            const QSize square(kThumbnailSide, kThumbnailSide);
            for (const Asset &asset : assets) {
                // Checked before each picture, so a cancel takes effect between reads.
                if (promise.isCanceled())
                    return;
                // A 4000 × 3000 picture scaled by expanding into 200 × 200 gives a bound of 266 ×
                // 200.
                const QSize bound = asset.originalSize().scaled(square, Qt::KeepAspectRatioByExpanding);
                promise.addResult(asset.imageFittingIn(bound));
            }
        },
        m_assets);
    // The watcher gets the future only after the connect above, so no result arrives unheard.
    m_watcher.setFuture(m_thumbnails);
}
