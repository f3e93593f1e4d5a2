#pragma once
#include "platform/WeakDelegate.h"
#include "platform/Asset.h"
#include "platform/ui/NavigationController.h"

#include <QList>
#include <QPointer>
#include <functional>

class PhotoPickerController;
class PhotoGridViewController;
class QAbstractButton;

// The picker's delegate; the picker holds it without ownership. A delegate
// that is a QObject (a screen) is noticed when it goes away and is then no
// longer called.
class PhotoPickerControllerDelegate
{
public:
    virtual ~PhotoPickerControllerDelegate() = default;
    // The teacher finished: `assets` in the order she chose them. `isSource`
    // asks for the original pictures rather than screen-sized ones; this
    // picker offers no such choice and always passes false.
    virtual void imagePickerControllerDidSelectAssets(PhotoPickerController *picker, const QList<Asset> &assets,
                                                      bool isSource)
    {}
    // The teacher cancelled; the delegate dismisses the picker.
    virtual void imagePickerControllerDidCancel(PhotoPickerController *picker) {}
};

// The photo picker over the device's photo library (PhotoLibrary over
// AppSettings::photosDir, read when the picker is made): a navigation
// controller whose root screen is a grid of the library's pictures, led by
// the video-capture cell. Present it as it is; it brings its own bar.
//
// Multiple selection (the default): a tap on a picture ticks it, or unticks
// it when it is ticked; a tick beyond the maximum is refused and the tap
// does nothing. The done button ("完成") works once at least the minimum is
// ticked; it dismisses the picker and then hands the ticked pictures, in the
// order they were ticked, to the delegate.
//
// Single selection serves as the photo library's plain image picker: a tap
// on a picture hands that picture to the delegate at once and the picker
// stays, so that the caller can push a further screen (the crop editor)
// onto it; the caller dismisses it.
class PhotoPickerController : public NavigationController
{
    Q_OBJECT
public:
    explicit PhotoPickerController(QWidget *parent = nullptr);
    ~PhotoPickerController() override;

    void setDelegate(PhotoPickerControllerDelegate *delegate);
    PhotoPickerControllerDelegate *delegate() const;

    void setAllowsMultipleSelection(bool allows);
    bool allowsMultipleSelection() const { return m_multiple; }
    // Counts of a multiple selection; a maximum of 0 means no limit.
    void setMinimumNumberOfSelection(int minimum);
    int minimumNumberOfSelection() const { return m_minimum; }
    void setMaximumNumberOfSelection(int maximum);
    int maximumNumberOfSelection() const { return m_maximum; }

    // With true the grid's left bar button is the app's back button, whose
    // tap cancels the pick (the delegate's imagePickerControllerDidCancel);
    // with false the grid has no left bar button. Off at first.
    void setShowsCancelButton(bool shows);
    bool showsCancelButton() const { return m_showsCancel; }

    // The video-capture cell's tap: recording is not offered to teachers, so
    // it only shows a notice; the picker stays open.
    void startVideoAssetsViewCell(QWidget *cell);

    // The pictures ticked so far, in the order they were ticked.
    QList<Asset> selectedAssets() const { return m_selected; }
    PhotoGridViewController *gridViewController() const { return m_grid; }

    // How the back button is made; the app sets it at start-up so that the
    // button shows its back-button picture ("NavBtn_back.png"). Until then a
    // plain drawn back arrow of the same size stands in.
    using ButtonFactory = std::function<QAbstractButton *()>;
    static void setBackButtonFactory(ButtonFactory factory);

Q_SIGNALS:
    void selectionChanged();

private:
    friend class PhotoGridViewController;
    // From the grid.
    bool isSelected(const Asset &asset) const;
    int selectionNumber(const Asset &asset) const; // 1-based, 0 when not ticked
    void assetTapped(const Asset &asset);
    bool canFinish() const;
    void finish();
    void cancel();

    PhotoGridViewController *m_grid;
    WeakDelegate<PhotoPickerControllerDelegate> m_delegate;
    bool m_multiple = true;
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_showsCancel = false;
    bool m_finished = false;
    QList<Asset> m_selected;
};
