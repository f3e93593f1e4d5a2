#pragma once
#include <QImage>
#include <QString>

// The class circle's pictures: "zan.png", "fw_r2_c2.png", "Btn_Person.png"
// (found through Common::imageNamed once registered) and the emoticons
// "1.png" … "24.png" under a prefix of their own.
class CircleImages
{
public:
    CircleImages() = delete;
    static void registerImages(); // idempotent
    // The emoticon picture of a number of ASCII digits; null for any other
    // text and for numbers without a picture.
    static QImage emoticon(const QString &number);
};
