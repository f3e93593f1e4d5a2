#pragma once
#include "platform/Asset.h"
#include "platform/ui/BaseViewController.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointer>

class AssetGridCell;
class PhotoPickerController;
class QAbstractButton;
class QGridLayout;
class QPushButton;
class QScrollArea;
class QToolButton;

// The photo picker's grid screen: the video-capture cell, then one cell per
// picture of the library, four to a row. Thumbnails are read in the
// background and fill in as they arrive.
class PhotoGridViewController : public BaseViewController
{
    Q_OBJECT
public:
    PhotoGridViewController(PhotoPickerController *picker, QList<Asset> assets);
    ~PhotoGridViewController() override;

    QList<Asset> assets() const { return m_assets; }
    AssetGridCell *cellAt(int index) const; // index into assets()
    QAbstractButton *videoCaptureCell() const;
    QPushButton *doneButton() const { return m_done; }

    // Brings ticks, numbers and the done button up to date with the picker.
    void refresh();

    static constexpr int kColumns = 4;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCells();
    void loadThumbnails();

    QPointer<PhotoPickerController> m_picker;
    QList<Asset> m_assets;
    QList<AssetGridCell *> m_cells;
    QToolButton *m_capture = nullptr;
    QPushButton *m_done = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QGridLayout *m_layout = nullptr;
    QFuture<QImage> m_thumbnails;
    QFutureWatcher<QImage> m_watcher;
};
