#pragma once
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>

class QFont;
class QLabel;
class QWidget;

// Label and image-view factories that place what they build, and the same
// date helpers as Common.
class MyClass
{
public:
    MyClass() = delete;

    // A label with these settings, added to `superView` as its top child.
    // `textAlignment`: 0 left, 1 centred, 2 right.
    static QLabel *createLabelWithFrame(const QRect &frame, const QColor &backgroundColor, const QString &text,
                                        int textAlignment, const QColor &textColor, const QFont &font,
                                        QWidget *superView);
    // An image view with the frame showing the named image stretched to it
    // (nothing for an empty or unknown name), added to `superView`.
    static QLabel *createImageViewWithFrame(const QRect &frame, const QString &image, QWidget *superView);

    static QString getTimeStringFrom(const QDateTime &moment, const QString &format, const QString &zone);
    static QString getLocalTimeWithTimeFormat(const QString &format, const QString &zone);
    static QSizeF GetPicthumbnaiSize(const QImage &image);
};
