#include "administration/ui/CameraManageViewController.h"

#include "administration/CameraStream.h"
#include "administration/ui/CameraManageCollectionViewCell.h"
#include "administration/ui/TileGridView.h"
#include "core/ui/Common.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"

#include <QLoggingCategory>
#include <QPushButton>

namespace {
Q_LOGGING_CATEGORY(lcCameras, "tc.administration.cameras")
}

CameraManageViewController::CameraManageViewController(QWidget *parent) : BaseViewController(parent)
{}

CameraManageViewController::~CameraManageViewController() = default;

const CamModeList &CameraManageViewController::dataArr() const
{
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
    layout.itemSize = QSizeF(tileSide(W), tileSide(W));
    layout.insets = QMarginsF(3, 5, 3, 5);
    layout.minimumInteritemSpacing = 4;
    layout.lineSpacing = 4;
    m_grid->setTileLayout(layout);
    m_grid->setCellFactory([this](int index) {
        auto *cell = new CameraManageCollectionViewCell(m_grid->tileLayout().itemSize);
        if (index < dataArr().size() && dataArr().at(index))
            cell->setCamera(*dataArr().at(index));
        return cell;
    });
    connect(m_grid, &TileGridView::didSelectItem, this, &CameraManageViewController::didSelectItem);
    m_grid->reloadData(int(dataArr().size()));
}

void CameraManageViewController::didSelectItem(int index)
{
    if (index < 0 || index >= dataArr().size() || !dataArr().at(index))
        return;
    const QUrl url = CameraStream::playableUrl(dataArr().at(index)->cameraUrl);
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
