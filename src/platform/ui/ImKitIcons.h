#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>

// The instant-messaging kit's own pictures, drawn in code.
namespace ImKitIcons {

enum class Icon { Microphone, Keyboard, Emoji, Plus, Album, Camera, Location, Voice, Group, Failed };

QPixmap icon(Icon which, int side, const QColor &color = QColor(110, 110, 110));
// A stand-in portrait: a rounded tile in a colour picked from `key`, with
// the first character of `text` in white (a group mark for discussions).
QPixmap placeholderPortrait(const QString &key, const QString &text, int side, bool group);

} // namespace ImKitIcons
