/*
 * Builds an assignment's question package, a zip at <data>/packages/<id>.zip. write() gathers one
 * entry per file: a question JSON, an HTML question page, and sample attachments of many kinds
 * made on the fly by picture(), tone(), pdf(), jpeg() and docx(). writeZip() then packs the
 * entries. The JSON's resourceList names the same res/ paths as the entries, so the two lists must
 * change together. A generator that returns empty bytes leaves an empty entry rather than failing
 * the package.
 */
#include "QuestionPackages.h"

#include "DemoClip.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtMath>

#include <lame/lame.h>
#include <zip.h>

namespace {

// One resourceList item: its path inside the zip, its suffix as listed, and its display name.
QJsonObject resource(const QString &file, const QString &suffix, const QString &name)
{
    return QJsonObject{{QStringLiteral("filePath"), file},
                       {QStringLiteral("fileSuffix"), suffix},
                       {QStringLiteral("resourceName"), name}};
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString QuestionPackages::path(const QString &dataDir, const QString &assignmentId)
{
    return QDir(dataDir).filePath(QStringLiteral("packages/%1.zip").arg(assignmentId));
}

QByteArray QuestionPackages::questionJson(const QString &assignmentId, const QString &questionId)
{
    QJsonArray resources{
        resource(QStringLiteral("res/picture.png"), QStringLiteral("png"), QStringLiteral("图片.png")),
        resource(QStringLiteral("res/tone.mp3"), QStringLiteral("mp3"), QStringLiteral("儿歌.mp3")),
        resource(QStringLiteral("res/guide.pdf"), QStringLiteral("pdf"), QStringLiteral("活动指导.pdf")),
        resource(QStringLiteral("res/notes.txt"), QStringLiteral("txt"), QStringLiteral("家长须知.txt")),
        // One of each further kind the question panel treats apart.
        resource(QStringLiteral("res/drawing.PNG"), QStringLiteral("PNG"), QStringLiteral("手工步骤.PNG")),
        resource(QStringLiteral("res/photo.jpeg"), QStringLiteral("jpeg"), QStringLiteral("示例照片.jpeg")),
        resource(QStringLiteral("res/clip.mp4"), QStringLiteral("mp4"), QStringLiteral("示范视频.mp4")),
        resource(QStringLiteral("res/film.rmvb"), QStringLiteral("rmvb"), QStringLiteral("动画片.rmvb")),
        resource(QStringLiteral("res/plan.docx"), QStringLiteral("docx"), QStringLiteral("活动方案.docx")),
    };
    // A single question, whose id write() passes as "q" followed by the assignment id.
    const QJsonObject json{
        {QStringLiteral("assignmentId"), assignmentId},
        {QStringLiteral("questionList"), QJsonArray{QJsonObject{{QStringLiteral("questionId"), questionId}}}},
        {QStringLiteral("resourceList"), resources},
    };
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

QByteArray QuestionPackages::questionPage(const QString &title, const QString &text)
{
    // Title and text are escaped before they go into the page.
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                          "<body><p>%2</p></body></html>\n")
        .arg(htmlEscaped(title), htmlEscaped(text))
        .toUtf8();
}

QByteArray QuestionPackages::picture(const QString &title)
{
    // Draws a fixed 480×320 scene with the title in a 330-pixel box at the top left and returns it
    // as PNG bytes; jpeg() re-encodes the same drawing.
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(QColor(255, 244, 230));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 193, 7));
    p.drawEllipse(QPointF(380, 80), 46, 46);
    p.setBrush(QColor(16, 172, 132));
    p.drawRect(QRectF(0, 240, 480, 80));
    p.setBrush(QColor(84, 160, 255));
    p.drawRoundedRect(QRectF(60, 150, 120, 90), 10, 10);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(28);
    p.setFont(font);
    p.drawText(QRectF(20, 20, 330, 60), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray QuestionPackages::noisePicture(int megabytes)
{
    // Four bytes a pixel, no compression: the file is about as large as the
    // pixels, and a zip cannot shrink it.
    const int width = 2048;
    // For 20 MB: 20 × 1048576 / 8192 = 2560 rows of 2048 pixels. Very small sizes still get one
    // row.
    const int height = std::max(1, megabytes * 1024 * 1024 / (width * 4));
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives every package the same pixels.
    QRandomGenerator rng(20110101);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = rng.generate() | 0xff000000u;
    }
    // Keep it incompressible: alpha stays opaque, the rest random.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 asks Qt's PNG writer for the least compression effort; random pixels would not
    // shrink anyway.
    image.save(&buffer, "PNG", 100);
    return bytes;
}

QByteArray QuestionPackages::tone(double seconds, double frequency)
{
    constexpr int rate = 22050;
    // At 22050 samples a second, 1.5 s gives 33075 mono samples.
    const int samples = int(seconds * rate);
    QList<short> pcm(samples);
    for (int i = 0; i < samples; ++i) {
        // A soft start and end, so it does not click.
        const double envelope = std::min({1.0, i / 800.0, (samples - i) / 800.0});
        // The 800-sample ramps at each end, about 36 ms, scale a sine of amplitude 12000, below
        // the 16-bit limit of 32767.
        pcm[i] = short(12000 * envelope * std::sin(2 * M_PI * frequency * i / rate));
    }
    lame_t lame = lame_init();
    if (!lame)
        return {};
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    // A failed setup frees the encoder before returning empty; each later exit closes it too.
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return {};
    }
    // The room is 1.25 × samples + 7200 bytes, 48543 for 33075 samples. Encoding fills it from the
    // start, and the flush appends after the n bytes already written.
    QByteArray out(int(1.25 * samples + 7200), Qt::Uninitialized);
    // The same samples are passed as left and right, while the encoder is set to one channel.
    int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), samples, reinterpret_cast<unsigned char *>(out.data()),
                               int(out.size()));
    if (n < 0) {
        lame_close(lame);
        return {};
    }
    const int tail = lame_encode_flush(lame, reinterpret_cast<unsigned char *>(out.data()) + n, int(out.size()) - n);
    lame_close(lame);
    if (tail < 0)
        return {};
    // Cuts the buffer down to the bytes actually produced.
    out.resize(n + tail);
    return out;
}

QByteArray QuestionPackages::pdf(const QString &title, const QString &text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("tc-sandbox"));
    // A5 at 144 dots per inch; the text document gets the writer's page size in those dots, so the
    // text wraps to the page.
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(144);
    QPainter p(&writer);
    QTextDocument doc;
    doc.setPageSize(QSizeF(writer.width(), writer.height()));
    // The escaped title and text are followed by a fixed line asking parents to help and upload a
    // photo.
    doc.setHtml(QStringLiteral("<h2>%1</h2><p>%2</p><p>请家长陪同孩子完成，并在完成后拍照上传。</p>")
                    .arg(htmlEscaped(title), htmlEscaped(text)));
    doc.drawContents(&p);
    p.end();
    return bytes;
}

QByteArray QuestionPackages::jpeg(const QString &title)
{
    // photo.jpeg is the PNG drawing re-encoded at quality 85.
    const QImage image = QImage::fromData(picture(title), "PNG");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray QuestionPackages::docx(const QString &title, const QString &text)
{
    // The smallest word-processing package: content types, the package's
    // relationship to the document, and one paragraph per line.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // The title and the text each become one paragraph, escaped because they sit inside XML.
    QString body;
    for (const QString &line : {title, text})
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(htmlEscaped(line));
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body.toUtf8() + "</w:body></w:document>";
    // writeZip() works on a path, so the package is written into a temporary directory that is
    // removed when dir goes out of scope. Any failure gives empty bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.docx"));
    if (!dir.isValid() || !writeZip(path, {{QStringLiteral("[Content_Types].xml"), types},
                                           {QStringLiteral("_rels/.rels"), rels},
                                           {QStringLiteral("word/document.xml"), document}}))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool QuestionPackages::writeZip(const QString &path, const QList<Entry> &entries)
{
    // APPEND_STATUS_CREATE makes a new archive at the path.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Entry &entry : entries) {
        zip_fileinfo info{};
        // Entry times are local time now; tm_mon counts from 0, as in struct tm.
        info.tmz_date.tm_year = uInt(now.date().year());
        info.tmz_date.tm_mon = uInt(now.date().month() - 1);
        info.tmz_date.tm_mday = uInt(now.date().day());
        info.tmz_date.tm_hour = uInt(now.time().hour());
        info.tmz_date.tm_min = uInt(now.time().minute());
        info.tmz_date.tm_sec = uInt(now.time().second());
        // The upper 16 bits carry a Unix mode, a regular file with rw-r--r--; the 3 << 8 passed
        // below marks the entry as made on Unix, so readers use that mode.
        info.external_fa = (0100644u << 16);
        const QByteArray name = entry.name.toUtf8();
        // Entries with store set are kept uncompressed, which is used for media that is already
        // compressed and for the noise picture.
        const int method = entry.store ? 0 : Z_DEFLATED;
        const int level = entry.store ? 0 : Z_DEFAULT_COMPRESSION;
        // Flag bit 11: the name is UTF-8.
        if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 1 << 11,
                                    entry.data.size() >= 0xffffffffLL) != ZIP_OK) {
            // The last open argument switches to zip64 for data of 4 GiB or more. An entry that
            // cannot be opened ends the loop, and the archive is still closed below.
            ok = false;
            break;
        }
        const char *data = entry.data.constData();
        qsizetype left = entry.data.size();
        while (ok && left > 0) {
            // Writes in pieces of at most 1 MiB, because the write call takes an unsigned length.
            const unsigned chunk = unsigned(std::min<qsizetype>(left, 1 << 20));
            ok = zipWriteInFileInZip(zip, data, chunk) == ZIP_OK;
            data += chunk;
            left -= chunk;
        }
        // The entry is closed even after a failed write, and the earlier failure is kept.
        ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
        if (!ok)
            break;
    }
    // The archive is closed on every path, including after a failure, so the handle is always
    // released.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok;
}

bool QuestionPackages::write(const QString &dataDir, const Content &content)
{
    // Assignment 15 goes to <data>/packages/15.zip, with question id q15 and its page at
    // q15/q15.html.
    const QString target = path(dataDir, content.assignmentId);
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    const QString questionId = QStringLiteral("q") + content.assignmentId;
    // entries[0] must stay the JSON, because the large branch rewrites it by index.
    QList<Entry> entries{
        {content.assignmentId + QStringLiteral(".json"), questionJson(content.assignmentId, questionId)},
        {QStringLiteral("%1/%1.html").arg(questionId), questionPage(content.title, content.text)},
        {QStringLiteral("res/picture.png"), picture(content.title), true},
        {QStringLiteral("res/tone.mp3"), tone(1.5, 440), true},
        {QStringLiteral("res/guide.pdf"), pdf(content.title, content.text)},
        {QStringLiteral("res/notes.txt"),
         QStringLiteral("%1\n\n%2\n\n完成后请在家长端提交作业。\n").arg(content.title, content.text).toUtf8()},
        {QStringLiteral("res/drawing.PNG"), picture(QStringLiteral("手工步骤")), true},
        {QStringLiteral("res/photo.jpeg"), jpeg(content.title), true},
        {QStringLiteral("res/clip.mp4"), DemoClip::mp4(content.title), true},
        // A made-up RealMedia file: the app refuses the kind before reading it.
        {QStringLiteral("res/film.rmvb"), QByteArrayLiteral(".RMF\0\0\0\x12\0\0") + QByteArray(4096, '\0'), true},
        {QStringLiteral("res/plan.docx"), docx(content.title, content.text), true},
    };
    if (content.large) {
        // The big photo goes into the question JSON as one more attachment.
        QJsonDocument doc = QJsonDocument::fromJson(entries[0].data);
        QJsonObject json = doc.object();
        QJsonArray resources = json.value(QStringLiteral("resourceList")).toArray();
        resources.append(
            resource(QStringLiteral("res/big_photo.png"), QStringLiteral("png"), QStringLiteral("高清照片.png")));
        json.insert(QStringLiteral("resourceList"), resources);
        entries[0].data = QJsonDocument(json).toJson(QJsonDocument::Indented);
        // The 20 MB noise picture is stored uncompressed, so it adds about that much to the
        // package.
        entries.append({QStringLiteral("res/big_photo.png"), noisePicture(20), true});
    }
    const QString part = target + QStringLiteral(".part");
    // A .part file left by an earlier failed run is cleared first.
    QFile::remove(part);
    if (!writeZip(part, entries)) {
        QFile::remove(part);
        return false;
    }
    // QFile::rename does not replace an existing file, so the old package is removed first;
    // between the two steps no package exists at the target.
    QFile::remove(target);
    return QFile::rename(part, target);
}
