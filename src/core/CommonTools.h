#pragma once
#include "core/Record.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <concepts>
#include <memory>
#include <numeric>
#include <optional>

class QFont;
class QPainter;

// The widget-free half of the shared factories and conversions of every
// screen: image resources by name, display sizes of conversation pictures
// and video thumbnails, text measurement, date strings, the palette, sorting
// and the mobile-number test. No state: every call builds its result anew.
// The widget factories (`Common`, `MyClass` in core/ui) add to these.
//
// Sizes are in points; the app draws one pixel per point.
class CommonTools
{
public:
    CommonTools() = delete;

    // --- Images -----------------------------------------------------------
    // The app's image resource of that name (also found without its ".png"),
    // or a null image.
    static QImage imageNamed(const QString &name);
    static QString imageResourcePath(const QString &name); // "" when missing
    // The named image redrawn at a new size; one side 0 keeps the aspect
    // ratio; both 0 (or a missing image) give a null image.
    static QImage GetPicWithName(const QString &name, float width, float height);
    static QImage scaledImage(const QImage &image, float width, float height);
    // The check mark of a chooser row: "Btn_yes.png" / "Btn_no.png".
    static QImage GetYesNoPic(bool flag);
    static QImage createImageWithColor(const QColor &color);

    // --- Conversation pictures and videos -----------------------------------
    // The display size of a picture in the marking conversation: at most
    // 0.3 of the screen's width wide, aspect ratio kept; 0 x 0 for none.
    static QSizeF GetPicthumbnaiSize(const QImage &image);
    // The file of a conversation entry: the child folder joined with
    // `content` when that file exists, otherwise the marking folder joined
    // with it. "" when `content` would lead out of the folder.
    static QString conversationFilePath(const QString &assignmentId, const QString &stuId, const QString &classId,
                                        const QString &content);
    static QSizeF GetSizeforPic(const QString &assignmentId, const QString &stuId, const QString &classId,
                                const QString &content);
    // Also makes the playable ".mp4" copy beside the video once.
    static QSizeF GetSizeVideoPic(const QString &assignmentId, const QString &stuId, const QString &classId,
                                  const QString &content);
    // The same for an entry with the text fields assignmentId, StuId,
    // ClassId and content (a conversation entry).
    template <class Entry>
    requires requires(const Entry &e) { QString(e.content); }
    static QSizeF GetSizeforPic(const Entry &e)
    {
        return GetSizeforPic(QString(e.assignmentId), QString(e.StuId), QString(e.ClassId), QString(e.content));
    }
    template <class Entry>
    requires requires(const Entry &e) { QString(e.content); }
    static QSizeF GetSizeVideoPic(const Entry &e)
    {
        return GetSizeVideoPic(QString(e.assignmentId), QString(e.StuId), QString(e.ClassId), QString(e.content));
    }
    // The playable copy of a video, beside it: a ".mp4" file itself; any
    // other file's path with its extension replaced by "mp4" (".mp4"
    // appended to a name without one).
    static QString playableCopyPath(const QString &videoPath);
    // The first frame of the video with the "movie_thumb" mark over its
    // middle third; a null image (and a log line) when no frame is had.
    static QImage getThumbImageFromPath(const QString &path);
    // `picture` with `mark` stretched over its middle third.
    static QImage addImage(const QImage &picture, const QImage &mark);

    // --- Text measurement ---------------------------------------------------
    // Lines are estimated from the one-line width alone (no word wrap).
    static float GetHeigtWith(const QString &text, float width, const QFont &font);
    static QSizeF getSizeFor(const QString &text, float maxWidth, const QFont &font);
    // The arithmetic of both, from the text's natural one-line size.
    static float linesHeight(const QSizeF &oneLine, float width);
    static QSizeF boxSize(const QSizeF &oneLine, float maxWidth);

    // --- Date strings -------------------------------------------------------
    // `format` is a date pattern of Unicode TR #35 ("yyyy-MM-dd HH:mm");
    // `zone` "beijing" is UTC+8 all year, anything else a time-zone id
    // (an unknown id falls back to the device's zone).
    static QString getTimeStringFrom(const QDateTime &moment, const QString &format, const QString &zone);
    static QString getLocalTimeWithTimeFormat(const QString &format, const QString &zone);
    static QTimeZone timeZoneNamed(const QString &zone);
    static QString qtDateFormat(const QString &pattern);

    // --- Other --------------------------------------------------------------
    // Palette colour by the integer value of `index` modulo 8 (truncating);
    // none for a negative remainder. A text that is no number counts as 0.
    static std::optional<QColor> SetBtnTitleColor(const QString &index);
    // The leading integer of a text ("12ab" 12, "ab" 0), clamped to int.
    static int intValue(const QString &text);
    static bool isMobileNumber(const QString &text);

    // A new list ordered ascending (stable) by the value under `key`: an
    // entry of a dictionary, or a named field of a record (values, pointers
    // or shared pointers of Record types). Texts compare as texts; an absent
    // value comes first.
    static QList<QVariantMap> sortof(const QString &key, const QList<QVariantMap> &arr);
    template <class T> static QList<T> sortof(const QString &key, const QList<T> &arr)
    {
        // Each value read once; the positions are sorted, and each entry is
        // copied once, to its place.
        QList<QVariant> values;
        values.reserve(arr.size());
        for (const T &entry : arr)
            values.append(sortValue(entry, key));
        QList<qsizetype> order(arr.size());
        std::iota(order.begin(), order.end(), qsizetype(0));
        std::stable_sort(order.begin(), order.end(),
                         [&values](qsizetype a, qsizetype b) { return compareValues(values.at(a), values.at(b)) < 0; });
        QList<T> out;
        out.reserve(arr.size());
        for (const qsizetype i : std::as_const(order))
            out.append(arr.at(i));
        return out;
    }
    static int compareValues(const QVariant &a, const QVariant &b);

    // Draws the path through `points` (in order, not closed), filled with
    // the painter's brush (non-zero winding) and stroked with its pen.
    static void drawPolygon(QPainter *painter, const QList<QPointF> &points);

    // The value under `key` that sortof() orders by.
    static QVariant sortValue(const Record &record, const QString &key)
    {
        const auto v = record.value(key);
        return v ? QVariant(*v) : QVariant();
    }
    template <class R>
    requires std::derived_from<R, Record>
    static QVariant sortValue(const R *record, const QString &key)
    {
        return record ? sortValue(static_cast<const Record &>(*record), key) : QVariant();
    }
    template <class R>
    requires std::derived_from<R, Record>
    static QVariant sortValue(const std::shared_ptr<R> &record, const QString &key)
    {
        return sortValue(record.get(), key);
    }
};
