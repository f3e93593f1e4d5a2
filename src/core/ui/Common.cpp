/*
 * Builds the standard widgets of the screens (image and text bar buttons, the back button, the
 * unread badge, the attachment tile and pop-up buttons) and the fonts they use, and forwards the
 * image getters to CommonTools. Each image path first calls registerImages(), which registers the
 * core image resources once per process. A load-time constructor does the same, so images resolve
 * even before any factory runs. Each widget is created without a parent, or on the given one, and
 * captions and labels are parented to the button or tile that holds them.
 */
#include "core/ui/Common.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

// The images live in this static library; registering them here links them
// into every program that uses these factories.
static int registerCoreImages()
{
    Q_INIT_RESOURCE(core_images);
    return 1;
}

void Common::registerImages()
{
    // A function-local static is initialised once even under concurrent first calls, so the
    // resources are registered a single time however many callers arrive here.
    static const int once = registerCoreImages();
    Q_UNUSED(once);
}

static void registerImagesAtStart()
{
    Common::registerImages();
}
// Runs registerImagesAtStart when the program or library is loaded, before main().
Q_CONSTRUCTOR_FUNCTION(registerImagesAtStart)

QImage Common::imageNamed(const QString &name)
{
    // Registration comes first so that the lookup can find images in the core's resources.
    registerImages();
    return CommonTools::imageNamed(name);
}

QImage Common::GetPicWithName(const QString &name, float width, float height)
{
    registerImages();
    return CommonTools::GetPicWithName(name, width, height);
}

QImage Common::GetYesNoPic(bool flag)
{
    registerImages();
    return CommonTools::GetYesNoPic(flag);
}

QPushButton *Common::GetButtonWithPic(const QString &imageName)
{
    registerImages();
    auto *button = new QPushButton;
    button->setGeometry(0, 0, 20, 20);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    // Kept on the button so that the image name can be read back later.
    button->setProperty("imageName", imageName);
    const QString path = imageResourcePath(imageName);
    // A name with no resource path gives a plain transparent button without an image.
    if (path.isEmpty())
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    else
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; border-image: url(%1); }")
                .arg(path));
    return button;
}

QPushButton *Common::GetBackButton()
{
    QPushButton *button = GetButtonWithPic(QStringLiteral("NavBtn_back.png"));
    button->setObjectName(QStringLiteral("backButton"));
    return button;
}

QPushButton *Common::GetButtonWithName(const QString &title, const QColor &color)
{
    auto *button = new QPushButton;
    button->setGeometry(0, 0, 67, 23);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setAccessibleName(title);
    auto *label = new QLabel(title, button);
    label->setGeometry(0, 0, 67, 23);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label covers the whole button and is right-aligned, so the text ends at the button's
    // right edge.
    label->setFont(pixelFont(18));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // Inside a button a label paints with the button's text role unless
    // told otherwise, and so would never show the given colour.
    label->setForegroundRole(QPalette::WindowText);
    // Clicks pass through the label to the button beneath it, so the whole 67 x 23 area stays
    // clickable.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

QLabel *Common::GetBadge(const QString &count, const QColor &color)
{
    auto *badge = new QLabel(count);
    badge->setGeometry(0, 0, 20, 20);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(pixelFont(13));
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 10px; }")
                             .arg(color.name(QColor::HexArgb)));
    // E.g. "0" hides the badge while "3" shows it; the text itself is shown as given.
    if (intValue(count) < 1)
        badge->setHidden(true);
    return badge;
}

QWidget *Common::resourceItem(const QVariant &, const QImage &icon, const QString &title, const QRectF &frame)
{
    auto *tile = new QWidget;
    tile->setGeometry(frame.toRect());
    // The icon's side is the frame height less 15, leaving 7.5 above and below; e.g. a frame 50
    // high gives a 35 x 35 icon at (10, 7.5), and the title then starts at x = 49 with a width of
    // frame.width - 110.
    const qreal side = frame.height() - 15;
    auto *iconView = new QLabel(tile);
    iconView->setObjectName(QStringLiteral("icon"));
    iconView->setGeometry(QRectF(10, 7.5, side, side).toRect());
    iconView->setScaledContents(true);
    iconView->setPixmap(QPixmap::fromImage(icon));
    auto *label = new QLabel(tile);
    label->setObjectName(QStringLiteral("title"));
    label->setTextFormat(Qt::PlainText); // the attachment's name from the server
    label->setGeometry(QRectF(10 + side + 4, 0, frame.width() - 110, frame.height()).toRect());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    // The font shrinks until the title fits the label's width.
    label->setFont(fittingFont(title, 13, label->width()));
    label->setText(title);
    return tile;
}

QPushButton *Common::popupButton(int tag, const QString &text, const QRectF &frame, QWidget *parent,
                                 const QRectF &captionFrame, int fontPx, const QString &background)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("button%1").arg(tag));
    // The tag is stored as both object name and property, so callers can find the button by name
    // or read the tag inside a slot.
    button->setProperty("tag", tag);
    button->setGeometry(frame.toRect());
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        background.isEmpty()
            ? QStringLiteral("QPushButton { border: none; background: transparent; }")
            : QStringLiteral("QPushButton { border: none; border-radius: 8px; background: %1; }").arg(background));
    auto *label = new QLabel(text, button);
    label->setObjectName(QStringLiteral("caption"));
    // A null captionFrame makes the caption fill the whole button.
    label->setGeometry(captionFrame.isNull() ? button->rect() : captionFrame.toRect());
    label->setAlignment(Qt::AlignCenter);
    label->setFont(pixelFont(fontPx));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

QString Common::buttonTitle(const QString &text)
{
    QString title = text;
    // E.g. "Q&A" becomes "Q&&A", which the button draws as "Q&A".
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QFont Common::pixelFont(int px, bool bold)
{
    QFont font;
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

QFont Common::pixelFont(const QString &family, int px)
{
    QFont font;
    font.setFamily(family);
    font.setPixelSize(px);
    return font;
}

QFont Common::fittingFont(const QString &text, int px, int width, int minPx)
{
    QFont font = pixelFont(px);
    // Steps down one pixel at a time while the text is too wide. It stops at minPx even if the
    // text still does not fit, and a text that already fits keeps px.
    while (px > minPx && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--px);
    return font;
}
