/*
 * Static helpers that build a plain-text label or a stretched image label, place it in a parent
 * and raise it; three date and thumbnail calls pass straight through to CommonTools.
 */
#include "core/ui/MyClass.h"

#include "core/ui/Common.h"

#include <QFont>
#include <QLabel>

QLabel *MyClass::createLabelWithFrame(const QRect &frame, const QColor &backgroundColor, const QString &text,
                                      int textAlignment, const QColor &textColor, const QFont &font, QWidget *superView)
{
    auto *label = new QLabel(superView);
    label->setGeometry(frame);
    // Names and titles from the server show as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    // Any value other than 1 or 2, including 0, aligns left; the text is always centred
    // vertically.
    const Qt::Alignment horizontal = textAlignment == 1   ? Qt::AlignHCenter
                                     : textAlignment == 2 ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignVCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, textColor);
    // An invalid or fully transparent background leaves auto-fill off, so the parent shows behind
    // the label.
    if (backgroundColor.isValid() && backgroundColor.alpha() > 0) {
        pal.setColor(QPalette::Window, backgroundColor);
        label->setAutoFillBackground(true);
    }
    label->setPalette(pal);
    // The label paints with these colours also where its parent would lend
    // it other roles (a button's, a list's).
    label->setForegroundRole(QPalette::WindowText);
    label->setBackgroundRole(QPalette::Window);
    // Without a parent the widget stays unshown, and the caller must add and show it.
    if (superView) {
        label->raise();
        label->show();
    }
    return label;
}

QLabel *MyClass::createImageViewWithFrame(const QRect &frame, const QString &image, QWidget *superView)
{
    auto *view = new QLabel(superView);
    view->setGeometry(frame);
    view->setScaledContents(true);
    const QImage picture = Common::imageNamed(image);
    // An unknown name yields a null image, and the view stays empty.
    if (!picture.isNull())
        view->setPixmap(QPixmap::fromImage(picture));
    if (superView) {
        view->raise();
        view->show();
    }
    return view;
}

QString MyClass::getTimeStringFrom(const QDateTime &moment, const QString &format, const QString &zone)
{
    // These are pure forwarders: the results, including for empty formats or zones, are whatever
    // CommonTools returns.
    return CommonTools::getTimeStringFrom(moment, format, zone);
}

QString MyClass::getLocalTimeWithTimeFormat(const QString &format, const QString &zone)
{
    return CommonTools::getLocalTimeWithTimeFormat(format, zone);
}

QSizeF MyClass::GetPicthumbnaiSize(const QImage &image)
{
    return CommonTools::GetPicthumbnaiSize(image);
}
