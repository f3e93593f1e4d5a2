#pragma once
#include "core/CommonTools.h"
#include "platform/ui/BaseViewController.h"

#include <QPixmap>
#include <QPushButton>

class QLabel;
class QWidget;

// The shared factories of every screen: the standard bar buttons, the
// unread badge, the attachment tile, plus everything of CommonTools (time
// strings, palette, sizes, images). Each call builds a new widget that the
// caller owns; nothing is placed anywhere unless the Part says so.
class Common : public CommonTools
{
public:
    Common() = delete;

    // A 20 x 20 button whose background is the named image (none when the
    // image is missing). The caller connects `clicked` and installs it, e.g.
    // as a navigation item's left button with "NavBtn_back.png".
    static QPushButton *GetButtonWithPic(const QString &imageName);
    // The app's back button: GetButtonWithPic("NavBtn_back.png") named
    // "backButton". With a receiver, a tap calls `back` (its member function
    // or a callable run in its context).
    static QPushButton *GetBackButton();
    template <typename Receiver, typename Slot> static QPushButton *GetBackButton(Receiver *receiver, Slot back)
    {
        QPushButton *button = GetBackButton();
        QObject::connect(button, &QPushButton::clicked, receiver, back);
        return button;
    }
    // The back button wired to `back`, installed as the screen's left bar
    // button.
    template <typename Screen, typename Slot> static QPushButton *SetBackButton(Screen *screen, Slot back)
    {
        QPushButton *button = GetBackButton(screen, back);
        screen->navigationItem()->setLeftBarButton(button);
        return button;
    }
    // A 67 x 23 text bar button: a label of the same frame, right-aligned,
    // system font 18, in `color`.
    static QPushButton *GetButtonWithName(const QString &title, const QColor &color);
    // A 20 x 20 disc of `color` with the count in white 13-point text;
    // hidden when the count's integer value is below 1.
    static QLabel *GetBadge(const QString &count, const QColor &color);
    // The attachment tile: the icon at (10, 7.5) sized (h-15) x (h-15) and
    // the title beside it, black 13-point text shrinking to fit. The first
    // argument (the attachment entry) is not used.
    static QWidget *resourceItem(const QVariant &entry, const QImage &icon, const QString &title, const QRectF &frame);
    // A pop-up's button "button<tag>" (property "tag") at `frame` on `parent`:
    // borderless, with rounded corners on `background` (a style-sheet colour;
    // transparent and square when empty), holding the white centred caption
    // "caption" in a `fontPx` system font at `captionFrame` (the whole button
    // when null). The caller connects `clicked`.
    static QPushButton *popupButton(int tag, const QString &text, const QRectF &frame, QWidget *parent,
                                    const QRectF &captionFrame = QRectF(), int fontPx = 16,
                                    const QString &background = QStringLiteral("rgb(143, 195, 31)"));
    // The title to give a button so that it draws `text` whole: a button
    // takes "&" as the mark of a shortcut key, so each is doubled.
    static QString buttonTitle(const QString &text);
    // The system font at the largest pixel size up to `px` (and no smaller
    // than `minPx`) at which `text` fits `width`.
    static QFont fittingFont(const QString &text, int px, int width, int minPx = 6);
    // The system font, or the font of `family`, at `px` pixels.
    static QFont pixelFont(int px, bool bold = false);
    static QFont pixelFont(const QString &family, int px);

    // The image getters of CommonTools, also making sure the app's image
    // resources are registered.
    static QImage imageNamed(const QString &name);
    static QImage GetPicWithName(const QString &name, float width, float height);
    static QImage GetYesNoPic(bool flag);
    static QPixmap pixmapNamed(const QString &name) { return QPixmap::fromImage(imageNamed(name)); }

    // Registers the image resources of the core (done at start-up as well).
    static void registerImages();
};
