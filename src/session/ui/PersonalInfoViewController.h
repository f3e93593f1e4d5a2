#pragma once
#include "platform/ui/BaseViewController.h"
#include "platform/ui/DemoImageEditor.h"
#include "platform/ui/PhotoPickerController.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <memory>
#include <optional>

class Helper;
class PersonalInfoCell;
class PhotoLibrary;
class QVBoxLayout;

// The teacher's personal information ("个人信息"): portrait, name and bound
// phone number. The portrait row opens the photo picker and the crop
// editor, whose crop is uploaded at once; the phone row opens the change
// page when a number is bound and the binding page when none is. The bound
// number is looked up when the page loads and whenever it comes into view.
class PersonalInfoViewController : public BaseViewController, public PhotoPickerControllerDelegate
{
    Q_OBJECT
public:
    explicit PersonalInfoViewController(QWidget *parent = nullptr);
    ~PersonalInfoViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

public:
    // Builds the row list once, then looks the bound number up.
    void InitData();
    void AddTableView();
    void reloadData();

    void PicPicker();
    void UpLoadImage(const QImage &image);
    void BandingPhone();
    void BackToPre();

    // Photo picker (single selection serves as the image picker).
    void imagePickerControllerDidSelectAssets(PhotoPickerController *picker, const QList<Asset> &assets,
                                              bool isSource) override;
    void imagePickerControllerDidCancel(PhotoPickerController *picker) override;

    // What the page holds and shows.
    using Row = QMap<QString, QString>; // "title", "detail"
    QList<Row> PesonalInf() const { return m_rows; }
    std::optional<QString> BandPhone() const { return m_bandPhone; }
    PersonalInfoCell *cellForRow(int row) const;
    QWidget *tableView() const { return m_table; }
    // The portrait row's picture as shown now.
    QImage portraitImage() const;
    PhotoPickerController *picker() const { return m_picker; }
    DemoImageEditor *ImageEditor() const { return m_editor; }
    PhotoLibrary *PicLib() const { return m_picLib.get(); }

    // Row heights as fractions of the page's height.
    static constexpr double kPortraitRowFactor = 0.12;
    static constexpr double kRowFactor = 0.083;

private:
    void requestPhone();
    void editorDone(const QImage &image, bool cancelled);
    void loadPortrait(PersonalInfoCell *cell);
    void tableView_didSelectRow(int row);

    Helper *m_session = nullptr;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    QList<PersonalInfoCell *> m_cells;
    QList<Row> m_rows;
    bool m_rowsMade = false;
    std::optional<QString> m_bandPhone;
    std::unique_ptr<PhotoLibrary> m_picLib;
    QPointer<PhotoPickerController> m_picker;
    QPointer<DemoImageEditor> m_editor;
};
