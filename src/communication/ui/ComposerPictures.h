#pragma once
#include "platform/Asset.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/PhotoPickerController.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

class BaseViewController;
class ComposerPhotos;
class PictureStrip;

// The composers' photos on their picture strip: the add button opens the
// photo picker (up to `maxPictures` in one go), each chosen photo is rendered
// (with `jpegQuality` >= 0 through a JPEG round trip of that quality) and
// appended in the order the teacher ticked it, and one beyond the limit
// brings up `tooMany` instead. A tapped
// thumbnail asks "您要删除该图片？" and "删除" takes it out.
class ComposerPictures : public QObject, public PhotoPickerControllerDelegate, public ActionSheetDelegate
{
    Q_OBJECT
public:
    ComposerPictures(BaseViewController *screen, PictureStrip *strip, int maxPictures, int jpegQuality,
                     const QString &tooMany);
    ~ComposerPictures() override;

    // The add button: presents the photo picker over the screen.
    void pick();
    // The strip shows the pictures held now.
    void refresh();
    // A thumbnail: the sheet that deletes picture `index`.
    void askToDelete(int index);

    void imagePickerControllerDidSelectAssets(PhotoPickerController *picker, const QList<Asset> &assets,
                                              bool isSource) override;
    void imagePickerControllerDidCancel(PhotoPickerController *picker) override;
    void actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex) override;

    QList<QImage> pictures() const { return m_pictures; }
    // The assets of the last choice.
    QList<Asset> assets() const { return m_assets; }
    PhotoPickerController *picker() const { return m_picker; }

private:
    void append(const QImage &picture);

    BaseViewController *m_screen;
    PictureStrip *m_strip;
    int m_max;
    ComposerPhotos *m_photos;
    QString m_tooMany;
    QList<QImage> m_pictures;
    QList<Asset> m_assets;
    QPointer<PhotoPickerController> m_picker;
};
