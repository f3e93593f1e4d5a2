#pragma once
#include "core/ui/ScanImageView.h"
#include "library/LibItemOpening.h"

#include <QObject>
#include <QPointer>

class BaseViewController;
class MoviePlayerViewController;
class NavigationController;

// Opens library items on a screen: the movie player presented over it, the
// picture viewer sliding up over it, the web page pushed above it, or the
// alert. One per item list; the category, search and Mine lists all open
// items through it.
class LibItemOpener : public QObject, public ScanImageDelegate
{
    Q_OBJECT
public:
    explicit LibItemOpener(BaseViewController *host);
    ~LibItemOpener() override;

    void open(const LibOpenAction &action);

    // Presents the movie player on `url` (a file or an http address),
    // playing at once; it goes when playback ends or "完成" is tapped.
    void createMPPlayerController(const QUrl &url);
    // The end of playback (its end, an error or "完成"): the player goes.
    void movieFinishedCallback(MoviePlayerViewController *player);
    // The picture viewer with the picture at `path`, sliding up over the
    // screen in 0.3 s; a tap slides it away again.
    void showDownLoadPic(const QString &path);
    // The web page on `url`; a page from a local file may reach neither
    // other files nor the network, and has no script bridge.
    void openWebPage(const QUrl &url, bool localFile);
    void showAlert(const QString &message);

    // ScanImageDelegate: the viewer has closed.
    void RemoveView() override;

    ScanImageView *viewer() const { return m_viewer; }
    // The navigation controller a library screen pushes onto: its own, that
    // of the screen holding it (a tab), else the app's.
    static NavigationController *navigationFor(const QWidget *screen);
    BaseViewController *player() const { return m_player; }

private:
    QPointer<BaseViewController> m_host;
    QPointer<ScanImageView> m_viewer;
    QPointer<BaseViewController> m_player;
};
