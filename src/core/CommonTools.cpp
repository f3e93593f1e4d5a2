/*
 * Builds the images, sizes and strings that screens need, from stateless static helpers. Images
 * are looked up by name under ":/images/" and can be redrawn at a new size. Conversation pictures
 * and videos are found in the child folder or the marking folder; a video is first given an ".mp4"
 * copy beside it, then thumbnailed from its first frame with a mark over its middle. Text height
 * is estimated from the one-line width, TR #35 date patterns are translated to Qt's format for a
 * named zone, and sorting compares QVariants. The only shared state is the constant palette and
 * one static regular expression.
 */
#include "core/CommonTools.h"

#include "core/JsonValue.h"
#include "core/StringHelper.h"
#include "core/VideoFrameReader.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtMath>
#include <climits>
#include <cmath>

// Receives the debug line for a failed video copy and the warning for a failed thumbnail.
Q_LOGGING_CATEGORY(lcCommon, "tc.common")

namespace {

// Indexed only by SetBtnTitleColor, with a remainder from 0 to 7.
const QColor kPalette[8] = {
    QColor(241, 145, 73),  QColor(0, 183, 238),  QColor(113, 211, 152), QColor(137, 87, 161),
    QColor(254, 116, 114), QColor(106, 199, 57), QColor(106, 57, 6),    QColor(57, 89, 130),
};

// `folder` joined with a relative path that comes from a package; "" when
// the result would lie outside `folder`.
QString joinInside(const QString &folder, const QString &relative)
{
    // cleanPath collapses ".." before the test, so folder "/f" with relative "../g" becomes "/g"
    // and is rejected.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    return StringHelper::isInside(folder, path) ? path : QString();
}

// The folder under which a conversation file (and its copy) may lie.
QString conversationBase(const QString &path, const QString &assignmentId, const QString &stuId, const QString &classId)
{
    const QString child = StringHelper::getStuAsmDictrity(assignmentId, stuId, classId);
    const QString marking = StringHelper::getSaveZipFile(assignmentId, stuId, classId);
    // Videos found under the marking folder are checked against that folder, and all others
    // against the child folder. This way the copy test in GetSizeVideoPic uses the folder where
    // the video actually lies.
    return StringHelper::isInside(marking, path) ? marking : child;
}

QImage readImage(const QString &path)
{
    QImageReader reader(path);
    // Orientation metadata is not applied, so a rotated photo reports its stored width and height.
    reader.setAutoTransform(false);
    return reader.read();
}

int imageSide(double value)
{
    // Rounds up and never goes below 1, so 10.2 gives 11 and 0.3 gives 1, and the canvas is never
    // empty.
    return std::max(1, int(std::ceil(value)));
}

} // namespace

// --- Images -----------------------------------------------------------------

QString CommonTools::imageResourcePath(const QString &name)
{
    // An empty name would otherwise probe the ":/images/" folder itself.
    if (name.isEmpty())
        return {};
    const QString base = QStringLiteral(":/images/") + name;
    if (QFileInfo(base).isFile())
        return base;
    const QString png = base + QStringLiteral(".png");
    // The ".png" fallback is skipped for names that already end in ".png", so "a.png" is never
    // tried as "a.png.png".
    if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) && QFileInfo(png).isFile())
        return png;
    return {};
}

QImage CommonTools::imageNamed(const QString &name)
{
    const QString path = imageResourcePath(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

QImage CommonTools::scaledImage(const QImage &image, float width, float height)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    const double W = image.width(), H = image.height();
    double tw = width, th = height;
    // One side given derives the other from the aspect ratio: a 200x100 image with width 50 and
    // height 0 gives th = 50*100/200 = 25.
    if (width != 0 && height != 0) {
        // both given: used as they are
    } else if (width != 0) {
        th = float(width * H / W);
    } else if (height != 0) {
        tw = float(height * W / H);
    } else {
        return {};
    }
    // Catches negative sizes, given or derived, which would otherwise reach the canvas.
    if (tw <= 0 || th <= 0)
        return {};
    // The canvas is rounded up to whole pixels while the drawing keeps the fractional rect. A
    // 25.3-point height gives 26 rows, and the last row is only partly covered.
    QImage out(imageSide(tw), imageSide(th), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, tw, th), image);
    return out;
}

QImage CommonTools::GetPicWithName(const QString &name, float width, float height)
{
    return scaledImage(imageNamed(name), width, height);
}

QImage CommonTools::GetYesNoPic(bool flag)
{
    return imageNamed(flag ? QStringLiteral("Btn_yes.png") : QStringLiteral("Btn_no.png"));
}

QImage CommonTools::createImageWithColor(const QColor &color)
{
    // A single pixel of the colour, which a caller can stretch to any size.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// --- Conversation pictures and videos -----------------------------------------

QSizeF CommonTools::GetPicthumbnaiSize(const QImage &image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    // With an effective width of 1000 the limit is 300, so a 600x400 picture shows at 300x200 and
    // a 200x100 one stays 200x100.
    const float limit = float(0.3 * AppSettings::instance().effectiveSize().width());
    const float w = float(image.width()), h = float(image.height());
    if (w < limit)
        return QSizeF(w, h);
    const float ratio = h / w;
    const float height = limit * ratio;
    return QSizeF(limit, height);
}

QString CommonTools::conversationFilePath(const QString &assignmentId, const QString &stuId, const QString &classId,
                                          const QString &content)
{
    // The child folder wins only when the file exists there. The marking path is returned without
    // an existence check, so callers must handle a missing file.
    const QString inChild = joinInside(StringHelper::getStuAsmDictrity(assignmentId, stuId, classId), content);
    if (!inChild.isEmpty() && QFileInfo::exists(inChild))
        return inChild;
    return joinInside(StringHelper::getSaveZipFile(assignmentId, stuId, classId), content);
}

QSizeF CommonTools::GetSizeforPic(const QString &assignmentId, const QString &stuId, const QString &classId,
                                  const QString &content)
{
    const QString path = conversationFilePath(assignmentId, stuId, classId, content);
    if (path.isEmpty())
        return QSizeF(0, 0);
    // A path that cannot be read gives a null image, which GetPicthumbnaiSize turns into 0 x 0.
    return GetPicthumbnaiSize(readImage(path));
}

QString CommonTools::playableCopyPath(const QString &videoPath)
{
    // The copy stays beside the video under the video's own base name: a
    // ".mp4" plays as it is, any other extension is replaced by "mp4".
    const QFileInfo info(videoPath);
    const QString name = info.fileName();
    // The size test keeps a file named only ".mp4" from counting as a video; it becomes
    // ".mp4.mp4". "clip.MOV" gives "clip.mp4", and "clip" gives "clip.mp4".
    if (name.size() > 4 && name.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return videoPath;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    // The prefix left of the file name keeps the folder part, including its trailing separator,
    // exactly as given.
    return videoPath.left(videoPath.size() - name.size()) + base + QStringLiteral(".mp4");
}

QSizeF CommonTools::GetSizeVideoPic(const QString &assignmentId, const QString &stuId, const QString &classId,
                                    const QString &content)
{
    const QString path = conversationFilePath(assignmentId, stuId, classId, content);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QSizeF(0, 0);
    const QString copy = playableCopyPath(path);
    // A short file name would put the copy beside the folder; such a copy is
    // not made (its thumbnail then fails like any failed copy).
    const bool copyInside = StringHelper::isInside(conversationBase(path, assignmentId, stuId, classId), copy);
    // An existing copy is reused as it is and never refreshed. For an ".mp4" video the copy is the
    // video itself, which already exists, so nothing is copied.
    if (copyInside && !QFileInfo::exists(copy) && !QFile::copy(path, copy))
        qCDebug(lcCommon) << "could not make the playable copy of a video";
    // The thumbnail is always read from the copy, so a copy that was not made yields 0 x 0.
    return GetPicthumbnaiSize(getThumbImageFromPath(copy));
}

QImage CommonTools::getThumbImageFromPath(const QString &path)
{
    QString error;
    const QImage frame = VideoFrameReader::shared().firstFrame(path, &error);
    if (frame.isNull()) {
        qCWarning(lcCommon).noquote() << QStringLiteral("截取视频缩略图时发生错误，错误信息：%1").arg(error);
        return {};
    }
    // The mark is looked up by name like any resource, so "movie_thumb.png" is found. A missing
    // mark leaves the bare frame.
    return addImage(frame, imageNamed(QStringLiteral("movie_thumb")));
}

QImage CommonTools::addImage(const QImage &picture, const QImage &mark)
{
    if (picture.isNull())
        return {};
    const qreal w = picture.width(), h = picture.height();
    QImage out(picture.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), picture);
    if (!mark.isNull())
        painter.drawImage(QRectF(w / 2 - w / 6, h / 2 - h / 6, w / 3, h / 3), mark);
    return out;
}

// --- Text measurement ---------------------------------------------------------

float CommonTools::linesHeight(const QSizeF &oneLine, float width)
{
    const float tw = float(oneLine.width());
    float lines;
    // A 250-point line in a 100-point box takes ceil(2.5) = 3 lines, so the result is three times
    // the line height.
    if (width > 0)
        lines = std::ceil(tw / width);
    else
        lines = tw > 0 ? 1.0f : 0.0f; // no box: one line rather than an endless height
    return float(oneLine.height() * lines);
}

QSizeF CommonTools::boxSize(const QSizeF &oneLine, float maxWidth)
{
    const float tw = float(oneLine.width());
    // Text that fits gets 5 points of padding: width 80 in a 100 box gives 85. Longer text takes
    // the full 100 and wraps by linesHeight.
    const float width = tw <= maxWidth ? tw + 5 : maxWidth;
    return QSizeF(width, linesHeight(oneLine, maxWidth));
}

float CommonTools::GetHeigtWith(const QString &text, float width, const QFont &font)
{
    return linesHeight(QFontMetricsF(font).size(0, text), width);
}

QSizeF CommonTools::getSizeFor(const QString &text, float maxWidth, const QFont &font)
{
    // Empty text measures 0 x 0, so with a positive maxWidth the box is 5 wide and 0 high.
    const QSizeF oneLine = text.isEmpty() ? QSizeF(0, 0) : QFontMetricsF(font).size(0, text);
    return boxSize(oneLine, maxWidth);
}

// --- Date strings -------------------------------------------------------------

QTimeZone CommonTools::timeZoneNamed(const QString &zone)
{
    // A fixed offset, so no daylight-saving rules apply.
    if (zone == QLatin1String("beijing"))
        return QTimeZone(8 * 3600);
    QTimeZone tz(zone.toUtf8());
    // Ids are resolved through Qt's time-zone database; one it does not know gives the device's
    // zone.
    return tz.isValid() ? tz : QTimeZone::systemTimeZone();
}

QString CommonTools::qtDateFormat(const QString &pattern)
{
    // Literal text is collected and emitted in single quotes right before each field, because Qt
    // would otherwise read letters in it as fields. "yyyy-MM-dd HH:mm" becomes "yyyy'-'MM'-'dd'
    // 'HH':'mm".
    QString out, literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        out += QLatin1Char('\'') + QString(literal).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
        literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Two quotes in a row, inside or outside a quoted section, stand for one literal
            // quote.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < pattern.size()) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += pattern.at(j++);
            }
            // Steps past the closing quote. An unterminated quote takes the rest of the pattern as
            // literal, and j == size ends the loop.
            i = j + 1;
            continue;
        }
        // Only ASCII letters are fields, so digits, punctuation and CJK characters pass through as
        // literals.
        if (!(c.isLetter() && c.unicode() < 128)) {
            literal += c;
            ++i;
            continue;
        }
        // Counts the run of the same letter: "MMM" gives n = 3.
        qsizetype n = 1;
        while (i + n < pattern.size() && pattern.at(i + n) == c)
            ++n;
        QString field;
        switch (c.toLatin1()) {
        case 'y':
        case 'u':
            // Any count other than 2 gives a four-digit year, so a single "y" still prints
            // "2024"-style years.
            field = n == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            // Runs longer than four are capped, because Qt has no five-letter month.
            field = QString(int(std::min<qsizetype>(n, 4)), QLatin1Char('M'));
            break;
        case 'd':
            field = QString(int(std::min<qsizetype>(n, 2)), QLatin1Char('d'));
            break;
        case 'E':
            field = n >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'H':
        case 'h':
        case 'm':
        case 's':
            field = QString(int(std::min<qsizetype>(n, 2)), c);
            break;
        case 'S':
            // Fractions of a second map only to Qt's milliseconds.
            field = n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
            break;
        case 'a':
            field = QStringLiteral("AP");
            break;
        default:
            // Unknown letters such as "G" are printed verbatim instead of being left for Qt to
            // interpret.
            literal += QString(int(n), c); // a field this app never formats
            i += n;
            continue;
        }
        flushLiteral();
        out += field;
        i += n;
    }
    flushLiteral();
    return out;
}

QString CommonTools::getTimeStringFrom(const QDateTime &moment, const QString &format, const QString &zone)
{
    if (!moment.isValid())
        return {};
    // The system locale supplies the month and weekday names; the instant is converted to the zone
    // before formatting.
    return QLocale::system().toString(moment.toTimeZone(timeZoneNamed(zone)), qtDateFormat(format));
}

QString CommonTools::getLocalTimeWithTimeFormat(const QString &format, const QString &zone)
{
    return getTimeStringFrom(QDateTime::currentDateTimeUtc(), format, zone);
}

// --- Other --------------------------------------------------------------------

int CommonTools::intValue(const QString &text)
{
    const qint64 v = JsonValue::jsonInt(QJsonValue(text));
    // Values past the int range are clamped, so "3000000000" gives 2147483647.
    return int(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

std::optional<QColor> CommonTools::SetBtnTitleColor(const QString &index)
{
    // C++ % truncates toward zero: "11" gives 3, "-8" gives 0, and "-3" gives -3, which returns
    // nothing.
    const int r = intValue(index) % 8;
    if (r < 0)
        return std::nullopt;
    return kPalette[r];
}

bool CommonTools::isMobileNumber(const QString &text)
{
    // Built once. The anchored pattern must match the whole text: 11 digits starting 13, 15, 17 or
    // 18, so "13812345678" matches and "+8613812345678" does not.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("((13[0-9])|(17[0-9])|(15[0-9])|(18[0-9]))\\d{8}")));
    return re.match(text).hasMatch();
}

int CommonTools::compareValues(const QVariant &a, const QVariant &b)
{
    const bool va = a.isValid() && !a.isNull(), vb = b.isValid() && !b.isNull();
    // Invalid or null counts as absent, and absent sorts first: absent against present gives 0 - 1
    // = -1, and two absent values are equal.
    if (!va || !vb)
        return int(va) - int(vb);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        if (a.typeId() == b.typeId())
            return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    }
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    // Unordered pairs, such as a string against a map, count as equal, so stable sorting keeps
    // their input order.
    return 0;
}

QList<QVariantMap> CommonTools::sortof(const QString &key, const QList<QVariantMap> &arr)
{
    QList<QVariantMap> out = arr;
    // Stable, so entries with equal or incomparable keys keep their original relative order.
    std::stable_sort(out.begin(), out.end(), [&key](const QVariantMap &a, const QVariantMap &b) {
        return compareValues(a.value(key), b.value(key)) < 0;
    });
    return out;
}

void CommonTools::drawPolygon(QPainter *painter, const QList<QPointF> &points)
{
    // A single point makes a path with no segments, so nothing visible is drawn.
    if (!painter || points.isEmpty())
        return;
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    // With winding fill, the overlapping loops of a self-crossing path are filled as well.
    path.setFillRule(Qt::WindingFill);
    painter->drawPath(path);
}
