/*
 * Shows the shared camera list as a grid of square tiles and plays a tapped camera's stream in a
 * presented player. viewDidLoad points at the list kept by ModifyMode, builds the grid and its
 * feed, and listens for "getcamlistok". On each of those, takeCameras hands the current list's ids
 * to the feed, which decides when m_shown is replaced. Filling a tile and handling a tap both read
 * m_shown rather than the shared list, so a tile stays matched to the camera drawn on it.
 */
#include "administration/ui/CameraManageViewController.h"

#include "administration/CameraStream.h"
#include "administration/ui/CameraManageCollectionViewCell.h"
#include "administration/ui/TileFeed.h"
#include "administration/ui/TileGridView.h"
#include "core/ui/Common.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>

namespace {
Q_LOGGING_CATEGORY(lcCameras, "tc.administration.cameras")
}

CameraManageViewController::CameraManageViewController(QWidget *parent) : BaseViewController(parent)
{}

CameraManageViewController::~CameraManageViewController() = default;

const CamModeList &CameraManageViewController::dataArr() const
{
    // Until viewDidLoad has set the pointer, an empty static list is returned, so a caller always
    // gets a valid reference.
    static const CamModeList empty;
    return m_dataArr ? *m_dataArr : empty;
}

void CameraManageViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("看宝宝"));
    Common::SetBackButton(this, &CameraManageViewController::BackToPre);
    m_dataArr = &ModifyMode::shareModify().CamArr;

    paintBackground(this, QColor(238, 238, 238));

    const double W = width();
    m_grid = new TileGridView(this);
    m_grid->setObjectName(QStringLiteral("collectionView"));
    m_grid->setGeometry(rect());
    m_grid->setBackgroundColor(QColor(238, 238, 238));
    TileGridLayout layout;
    // For a width of 360, tiles are 175 square. Two fit on each row with the insets and spacing: 3
    // + 175 + 4 + 175 + 3 = 360.
    layout.itemSize = QSizeF(tileSide(W), tileSide(W));
    layout.insets = QMarginsF(3, 5, 3, 5);
    layout.minimumInteritemSpacing = 4;
    layout.lineSpacing = 4;
    m_grid->setTileLayout(layout);
    m_feed = new TileFeed(
        m_grid, [this] { return new CameraManageCollectionViewCell(m_grid->tileLayout().itemSize); },
        [this](QWidget *tile, int index) {
            // An index past m_shown, or a null entry, leaves the tile as it was made.
            if (index < m_shown.size() && m_shown.at(index))
                static_cast<CameraManageCollectionViewCell *>(tile)->setCamera(*m_shown.at(index));
        });
    connect(m_grid, &TileGridView::didSelectItem, this, &CameraManageViewController::didSelectItem);
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("getcamlistok"), [this] { takeCameras(); });
    takeCameras();
}

void CameraManageViewController::takeCameras()
{
    // The list is held by value, so later changes to the shared list do not alter what this call
    // hands to the feed.
    const CamModeList cameras = dataArr();
    QStringList keys;
    for (const QSharedPointer<CamMode> &camera : cameras)
        keys << (camera ? camera->cameraId.text() : QString());
    QPointer<CameraManageViewController> self(this);
    // The take callback may run later. It replaces m_shown only if the controller still exists,
    // and returns false otherwise.
    m_feed->show(keys, [self, cameras] {
        if (!self)
            return false;
        self->m_shown = cameras;
        return true;
    });
}

void CameraManageViewController::didSelectItem(int index)
{
    // Out-of-range indexes and null entries are ignored.
    if (index < 0 || index >= m_shown.size() || !m_shown.at(index))
        return;
    const QUrl url = CameraStream::playableUrl(m_shown.at(index)->cameraUrl);
    if (url.isEmpty()) {
        // A stream that cannot be played ends at once, without a message.
        qCInfo(lcCameras) << "camera stream cannot be played";
        return;
    }
    createMPPlayerController(url);
}

void CameraManageViewController::createMPPlayerController(const QUrl &url)
{
    // One player at a time: it covers the grid until it is dismissed.
    if (presentedViewController())
        return;
    auto *player = new MoviePlayerViewController(url);
    connect(player, &MoviePlayerViewController::playbackFinished, this,
            &CameraManageViewController::movieFinishedCallback);
    presentViewController(player, true);
}

void CameraManageViewController::movieFinishedCallback()
{
    // The signal is disconnected only when the presented controller is the player. The dismissal
    // happens in every case.
    auto *player = qobject_cast<MoviePlayerViewController *>(presentedViewController());
    if (player)
        disconnect(player, &MoviePlayerViewController::playbackFinished, this,
                   &CameraManageViewController::movieFinishedCallback);
    dismissViewController(true);
}

void CameraManageViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
