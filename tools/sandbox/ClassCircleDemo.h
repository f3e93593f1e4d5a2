#pragma once
#include <QString>

class SandboxStore;

// The demo class circle: posts of classes 201 and 202 of every type, some
// by the teacher, with 0 to 9 pictures, favours and comments, texts with
// emoticon codes, a phone number, a link and one long text; and the PNG
// files they name.
class ClassCircleDemo
{
public:
    // Creates the tables when missing.
    static bool createTables(SandboxStore &store);
    // Fills empty tables; tables with posts are left alone.
    static bool seedIfEmpty(SandboxStore &store);
    // Draws the posts' pictures (each with its thumbnail) and the parents'
    // portraits that are not in `folder` yet.
    static bool drawMissingPictures(const QString &folder);
    // Draws the photos of a phone's photo library (kPhotos JPEG pictures,
    // landscape and portrait) that are not in `folder` yet.
    static constexpr int kPhotos = 6;
    static bool drawMissingPhotos(const QString &folder);
};
