/*
 * Keeps the composer's chosen photos and mirrors them on the picture strip. The strip's add button
 * opens the picker with this object as its delegate, and a selection goes to ComposerPhotos, whose
 * loaded signal appends each rendered image. A thumbnail tap opens an action sheet tagged with
 * that thumbnail's index, and its button 0 removes the picture. Every change ends in refresh,
 * which hands the whole list to the strip.
 */
#include "communication/ui/ComposerPictures.h"

#include "communication/ComposerPhotos.h"
#include "communication/ui/PictureStrip.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/InputGate.h"

ComposerPictures::ComposerPictures(BaseViewController *screen, PictureStrip *strip, int maxPictures, int jpegQuality,
                                   const QString &tooMany)
    : QObject(screen), m_screen(screen), m_strip(strip), m_max(maxPictures),
      m_photos(new ComposerPhotos(jpegQuality, this)), m_tooMany(tooMany)
{
    connect(m_photos, &ComposerPhotos::loaded, this, &ComposerPictures::append);
    connect(strip, &PictureStrip::addPressed, this, &ComposerPictures::pick);
    connect(strip, &PictureStrip::thumbnailClicked, this, &ComposerPictures::askToDelete);
    refresh();
}

ComposerPictures::~ComposerPictures()
{
    // The picker can outlive this object, so its delegate is cleared to stop callbacks into a
    // destroyed one. The QPointer is null once the picker itself has gone.
    if (m_picker)
        m_picker->setDelegate(nullptr);
}

void ComposerPictures::pick()
{
    auto *picker = new PhotoPickerController;
    picker->setAllowsMultipleSelection(true);
    picker->setMinimumNumberOfSelection(0);
    // The picker's limit is the full maximum, not the room left; pictures beyond the maximum are
    // caught in append.
    picker->setMaximumNumberOfSelection(m_max);
    picker->setShowsCancelButton(true);
    picker->setDelegate(this);
    m_picker = picker;
    m_screen->presentViewController(picker, true);
}

void ComposerPictures::imagePickerControllerDidSelectAssets(PhotoPickerController *, const QList<Asset> &assets, bool)
{
    // Only the latest choice's assets are kept; the pictures already held stay.
    m_assets = assets;
    m_photos->load(assets);
}

void ComposerPictures::imagePickerControllerDidCancel(PhotoPickerController *picker)
{
    picker->dismissViewController(true);
}

void ComposerPictures::append(const QImage &picture)
{
    // With a maximum of 9 and 8 held, the first new picture is appended and each later one shows
    // the alert. The strip is still refreshed for every picture.
    if (m_pictures.size() >= m_max)
        AlertView::showMessage(QString(), m_tooMany, QStringLiteral("OK"));
    else
        m_pictures.append(picture);
    // A picture comes by itself, after the picker has gone: the strip takes
    // it once her finger is off the strip, so that the thumbnail she presses
    // stays hers. The pictures only grow at the end meanwhile, so a
    // thumbnail's index still names the picture it shows.
    InputGate::whenStill(m_strip, this, [this] { refresh(); });
}

void ComposerPictures::refresh()
{
    m_strip->setPictures(m_pictures);
}

void ComposerPictures::askToDelete(int index)
{
    auto *sheet =
        new ActionSheet(QStringLiteral("您要删除该图片？"), this, QStringLiteral("Cancel"), QStringLiteral("删除"));
    sheet->setTag(index);
    sheet->showInView(m_screen);
}

void ComposerPictures::actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex)
{
    // Only button 0 removes. The tag is checked against the current size so that a stale index
    // does nothing.
    if (buttonIndex != 0 || sheet->tag() < 0 || sheet->tag() >= m_pictures.size())
        return;
    m_pictures.removeAt(sheet->tag());
    refresh();
}
