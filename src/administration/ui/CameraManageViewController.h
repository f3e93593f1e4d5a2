#pragma once
#include "administration/CamMode.h"
#include "platform/ui/BaseViewController.h"

#include <QPointer>
#include <QUrl>

class TileFeed;
class TileGridView;

// "看宝宝": the campus cameras the teacher may watch, one square tile each,
// over the shared camera list. A tile plays the camera's stream full screen;
// the player goes away when playback ends, fails or the teacher is done.
// The grid follows the shared list when a new camera list arrives
// ("getcamlistok"): cameras that keep their tiles are shown anew at once, a
// list that moves them is laid out once her finger is off the grid; a tile
// always plays the camera it shows.
class CameraManageViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit CameraManageViewController(QWidget *parent = nullptr);
    ~CameraManageViewController() override;

    void viewDidLoad() override;

    void didSelectItem(int index);
    // Presents the movie player on the address.
    void createMPPlayerController(const QUrl &url);
    void movieFinishedCallback();
    void BackToPre();

    // The shared list itself, not a copy.
    const CamModeList &dataArr() const;
    // The cameras the grid shows, tile by tile.
    CamModeList shownCameras() const { return m_shown; }
    TileGridView *collectionView() const { return m_grid; }
    // Tiles are W / 2 − 5 square.
    static double tileSide(double width) { return width / 2 - 5; }

private:
    // Shows the shared list as it is now.
    void takeCameras();

    CamModeList *m_dataArr = nullptr;
    CamModeList m_shown;
    TileGridView *m_grid = nullptr;
    TileFeed *m_feed = nullptr;
};
