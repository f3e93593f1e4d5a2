// What the hub reads of an unpacked question package (the question JSON,
// the page's text, the attachments' icons, openings and paths) and the
// document viewer's files (kinds, viewing copies, text decoding).
#include "assignments/DocumentFile.h"
#include "assignments/QuestionContent.h"
#include "assignments/QuestionPackage.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Opening = QuestionContent::Opening;
using Kind = DocumentFile::Kind;
using CopyResult = DocumentFile::CopyResult;

// Declared so that QTest data columns and QFETCH/QTEST can carry these enum values in data rows.
Q_DECLARE_METATYPE(QuestionContent::Opening)
Q_DECLARE_METATYPE(DocumentFile::Kind)

namespace {

// Creates any missing parent folders first, so fixtures can be written deep in the unpacked tree
// (writing unpacked()/q1/q1.html creates q1). Returns false if the open fails or fewer bytes were
// written than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array, so it compares equal to an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QTest calls init before every test function and every data row, so each one starts in a fresh
// temporary home.
class TestQuestionContent : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void questionJsonIsRead();
    void pageTextLoadsNothing();
    void attachmentKinds_data();
    void attachmentKinds();
    void attachmentPathsStayInside_data();
    void attachmentPathsStayInside();
    void documentKinds_data();
    void documentKinds();
    void viewingCopyIsMadeOnce();
    void viewingCopyFollowsNoLink();
    void textIsDecoded_data();
    void textIsDecoded();

private:
    // Built from the home and user name that init sets, so it is only meaningful after init has
    // run.
    QString unpacked() const { return QuestionPackage::paths(u"88"_s).unpacked; }
    // Replaced in init; destroying the previous QTemporaryDir removes the files the earlier test
    // left.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestQuestionContent::init()
{
    // Home and user name must be set before any QuestionPackage::paths call, because the package
    // folders are built from them.
    m_home = std::make_unique<QTemporaryDir>();
    AppSettings::instance().home = m_home->path();
    Helper::shared().userName = u"t01"_s;
}

void TestQuestionContent::questionJsonIsRead()
{
    // With no JSON written yet, reading gives an invalid content with an empty resource list
    // rather than an error.
    QuestionContent missing = QuestionContent::read(u"88"_s);
    QVERIFY(!missing.isValid());
    QVERIFY(missing.resources().isEmpty());
    // A top-level array is not taken as question JSON.
    QVERIFY(!QuestionContent::fromJson("[1, 2]").isValid());

    // The numeric questionId 3001 must come back as the string "3001", taken from the first
    // question. The suffix "PNG" must be kept as written, not lowercased.
    QVERIFY(writeFile(unpacked() + u"/88.json"_s, R"({"questionList":[{"questionId":3001},{"questionId":"q2"}],
        "resourceList":[{"filePath":"res/a.png","fileSuffix":"PNG","resourceName":"图.png"},
                        {"filePath":"res/b.pdf","fileSuffix":"pdf","resourceName":"lesson.plan.pdf"}]})"));
    const QuestionContent content = QuestionContent::read(u"88"_s);
    QVERIFY(content.isValid());
    QCOMPARE(content.questionId(), u"3001"_s);
    QCOMPARE(content.resources().size(), 2);
    QCOMPARE(content.resources()[0].fileSuffix, u"PNG"_s);
    QCOMPARE(content.resources()[1].filePath, u"res/b.pdf"_s);
    // The title is cut at the first dot, so "lesson.plan.pdf" gives "lesson". A name with no dot
    // stays whole.
    QCOMPARE(QuestionContent::documentTitle(content.resources()[1].resourceName), u"lesson"_s);
    QCOMPARE(QuestionContent::documentTitle(u"说明"_s), u"说明"_s);
    // The page lies at <unpacked>/<id>/<id>.html.
    QCOMPARE(QuestionContent::pagePath(u"88"_s, u"3001"_s), unpacked() + u"/3001/3001.html"_s);
    // A question id never leads out of the folder.
    QVERIFY(QuestionContent::pagePath(u"88"_s, u"../../x"_s).startsWith(unpacked() + u"/"_s));
    QVERIFY(!QuestionContent::pagePath(u"88"_s, u"../../x"_s).contains(u"/../"_s));
}

void TestQuestionContent::pageTextLoadsNothing()
{
    // Script, style and pictures are no text; a local file a picture names is
    // never read into the page.
    const QString secret = m_home->filePath(u"secret.txt"_s);
    QVERIFY(writeFile(secret, "SECRET"));
    const QString page = unpacked() + u"/q1/q1.html"_s;
    // The page mixes a title, a style, a stylesheet link and an image that point at the secret
    // file, and a script. Only the two paragraphs may reach the text, joined by a newline, with
    // the &nbsp; entity decoded.
    QVERIFY(writeFile(page, QStringLiteral("<html><head><title>标题</title><style>p{color:red}</style>"
                                           "<link rel=\"stylesheet\" href=\"file://%1\"></head>"
                                           "<body><script>document.write('脚本');</script>"
                                           "<p>数一数&nbsp;家里的勺子。</p><img src=\"file://%1\"><p>第二段</p>"
                                           "</body></html>")
                                .arg(secret)
                                .toUtf8()));
    // Returns an optional that is engaged for a readable page.
    const auto text = QuestionContent::pageText(page);
    QVERIFY(text);
    QCOMPARE(*text, u"数一数 家里的勺子。\n第二段"_s);

    // GB18030 pages read too; a missing page is no text at all.
    QStringEncoder gb("GB18030");
    QVERIFY(gb.isValid());
    // GB18030 bytes with no charset declaration must still decode.
    QVERIFY(writeFile(page, gb(u"<p>请家长陪同完成。</p>"_s)));
    // value_or puts "-" into the failure message if no text comes back.
    QCOMPARE(QuestionContent::pageText(page).value_or(u"-"_s), u"请家长陪同完成。"_s);
    // A missing page gives an empty optional, which differs from a page with empty text.
    QVERIFY(!QuestionContent::pageText(unpacked() + u"/none.html"_s));
}

void TestQuestionContent::attachmentKinds_data()
{
    // Each suffix is checked for three separate answers: the icon, how it opens, and whether it is
    // a valid suffix.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<bool>("valid");

    // The icon depends on exact case while the opening does not. "png" gets "picture" and "PNG"
    // gets "fj_other.png", yet both open as Picture.
    QTest::newRow("png") << u"png"_s << u"picture"_s << Opening::Picture << true;
    QTest::newRow("PNG") << u"PNG"_s << u"fj_other.png"_s << Opening::Picture << true;
    QTest::newRow("JPG") << u"JPG"_s << u"fj_other.png"_s << Opening::Picture << true;
    // jpeg and bmp share the picture icon but open as documents. MP3, MP4 and Wmv open as movies.
    QTest::newRow("jpeg") << u"jpeg"_s << u"picture"_s << Opening::Document << true;
    QTest::newRow("bmp") << u"bmp"_s << u"picture"_s << Opening::Document << true;
    QTest::newRow("MP3") << u"MP3"_s << u"music.png"_s << Opening::Movie << true;
    QTest::newRow("wma") << u"wma"_s << u"music.png"_s << Opening::Document << true;
    QTest::newRow("M4A") << u"M4A"_s << u"fj_other.png"_s << Opening::Document << true;
    QTest::newRow("MP4") << u"MP4"_s << u"media.png"_s << Opening::Movie << true;
    QTest::newRow("avi") << u"avi"_s << u"media.png"_s << Opening::Document << true;
    QTest::newRow("Wmv") << u"Wmv"_s << u"media.png"_s << Opening::Movie << true;
    // rmvb is the only refused opening in this table.
    QTest::newRow("rmvb") << u"rmvb"_s << u"media.png"_s << Opening::Refused << true;
    QTest::newRow("docx") << u"docx"_s << u"fj_other.png"_s << Opening::Document << true;
    QTest::newRow("pdf") << u"pdf"_s << u"fj_other.png"_s << Opening::Document << true;
    // The last five suffixes are invalid: empty, nine letters long, or holding a slash, a dot or
    // non-ASCII letters. Each falls back to fj_other.png and Document.
    QTest::newRow("empty") << QString() << u"fj_other.png"_s << Opening::Document << false;
    QTest::newRow("nine letters") << u"abcdefghi"_s << u"fj_other.png"_s << Opening::Document << false;
    QTest::newRow("slash") << u"pdf/../x"_s << u"fj_other.png"_s << Opening::Document << false;
    QTest::newRow("dot") << u"tar.gz"_s << u"fj_other.png"_s << Opening::Document << false;
    QTest::newRow("chinese") << u"文档"_s << u"fj_other.png"_s << Opening::Document << false;
}

void TestQuestionContent::attachmentKinds()
{
    QFETCH(QString, suffix);
    // QTEST compares the result against the named column of the current row.
    QTEST(QuestionContent::iconName(suffix), "icon");
    QTEST(QuestionContent::opening(suffix), "opening");
    QTEST(QuestionContent::isValidSuffix(suffix), "valid");
}

void TestQuestionContent::attachmentPathsStayInside_data()
{
    QTest::addColumn<QString>("filePath");
    // A null resolved value means attachmentPath must return an empty optional.
    QTest::addColumn<QString>("resolved"); // relative to the unpacked folder; null: refused

    QTest::newRow("plain") << u"res/a.png"_s << u"res/a.png"_s;
    // The file need not exist; the path still resolves.
    QTest::newRow("missing file") << u"res/none.pdf"_s << u"res/none.pdf"_s;
    // Backslashes become slashes, and dots that stay inside the folder are cleaned away.
    QTest::newRow("backslashes") << u"res\\a.png"_s << u"res/a.png"_s;
    QTest::newRow("inner dots") << u"res/../res/a.png"_s << u"res/a.png"_s;
    // Refused: paths that climb out, absolute paths, the folder itself, and empty input.
    QTest::newRow("parent") << u"../88.zip"_s << QString();
    QTest::newRow("far out") << u"res/../../../../secret.txt"_s << QString();
    QTest::newRow("absolute") << u"/etc/passwd"_s << QString();
    QTest::newRow("the folder") << u"."_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // "out" is a link to the home folder and res/link.pdf is a link to the secret file. Both are
    // refused even though their text stays inside the folder.
    QTest::newRow("linked folder") << u"out/secret.txt"_s << QString();
    QTest::newRow("linked file") << u"res/link.pdf"_s << QString();
}

void TestQuestionContent::attachmentPathsStayInside()
{
    QFETCH(QString, filePath);
    QFETCH(QString, resolved);
    QVERIFY(writeFile(unpacked() + u"/res/a.png"_s, "png"));
    QVERIFY(writeFile(m_home->filePath(u"secret.txt"_s), "SECRET"));
    // QFile::link fails if the link already exists. It works for every row because init gives each
    // row a new home.
    QVERIFY(QFile::link(m_home->path(), unpacked() + u"/out"_s));
    QVERIFY(QFile::link(m_home->filePath(u"secret.txt"_s), unpacked() + u"/res/link.pdf"_s));

    const auto path = QuestionContent::attachmentPath(u"88"_s, filePath);
    if (resolved.isNull()) {
        // On failure, the message shows the path that was wrongly accepted.
        QVERIFY2(!path, qPrintable(path.value_or(QString())));
    } else {
        QVERIFY(path);
        QCOMPARE(*path, unpacked() + u"/"_s + resolved);
    }
    // A suffix that is no plain name refuses even a good path.
    QVERIFY(!QuestionContent::openablePath(u"88"_s, {u"res/a.png"_s, u"p/g"_s, u"a"_s}));
}

void TestQuestionContent::documentKinds_data()
{
    // Maps a suffix to the viewer kind. Here odt is the unsupported example.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("pdf") << u"pdf"_s << Kind::Pdf;
    QTest::newRow("txt") << u"txt"_s << Kind::Text;
    QTest::newRow("csv") << u"csv"_s << Kind::Text;
    QTest::newRow("json") << u"json"_s << Kind::Text;
    QTest::newRow("html") << u"html"_s << Kind::Html;
    QTest::newRow("jpeg") << u"jpeg"_s << Kind::Picture;
    QTest::newRow("bmp") << u"bmp"_s << Kind::Picture;
    QTest::newRow("wma") << u"wma"_s << Kind::Media;
    QTest::newRow("avi") << u"avi"_s << Kind::Media;
    QTest::newRow("m4a") << u"m4a"_s << Kind::Media;
    QTest::newRow("wav") << u"wav"_s << Kind::Media;
    QTest::newRow("doc") << u"doc"_s << Kind::Office;
    QTest::newRow("docx") << u"docx"_s << Kind::Office;
    QTest::newRow("xls") << u"xls"_s << Kind::Office;
    QTest::newRow("xlsx") << u"xlsx"_s << Kind::Office;
    QTest::newRow("ppt") << u"ppt"_s << Kind::Office;
    QTest::newRow("pptx") << u"pptx"_s << Kind::Office;
    QTest::newRow("odt") << u"odt"_s << Kind::Unsupported;
}

void TestQuestionContent::documentKinds()
{
    QFETCH(QString, suffix);
    QTEST(DocumentFile::kindOf(suffix), "kind");
    // The message embeds the suffix with a leading dot. It is checked once per row, independent of
    // that row's suffix.
    QCOMPARE(DocumentFile::unsupportedMessage(u"docx"_s), u"无法在本设备上打开此类文件（.docx）"_s);
}

void TestQuestionContent::viewingCopyIsMadeOnce()
{
    const QString path = unpacked() + u"/res/P"_s;
    // The copy path is the attachment path plus a dot and the suffix: "res/P" with "pdf" gives
    // "res/P.pdf".
    const QString copy = DocumentFile::viewingCopyPath(path, u"pdf"_s);
    QCOMPARE(copy, path + u".pdf"_s);
    // A missing attachment reports Missing and creates no copy.
    QCOMPARE(DocumentFile::makeViewingCopy(path, copy), CopyResult::Missing);
    QVERIFY(!QFile::exists(copy));

    QVERIFY(writeFile(path, "%PDF-1 first"));
    QCOMPARE(DocumentFile::makeViewingCopy(path, copy), CopyResult::Copied);
    QCOMPARE(readFile(copy), QByteArray("%PDF-1 first"));
    // A second opening uses the earlier copy, whatever the attachment holds now.
    QVERIFY(writeFile(path, "%PDF-1 second"));
    // Once a copy exists it reports Existing and is not refreshed from the changed attachment.
    QCOMPARE(DocumentFile::makeViewingCopy(path, copy), CopyResult::Existing);
    QCOMPARE(readFile(copy), QByteArray("%PDF-1 first"));
    // res holds exactly P and P.pdf, so the copy step leaves no temporary file behind.
    QCOMPARE(QDir(unpacked() + u"/res"_s).entryList(QDir::Files).size(), 2); // no temporary file left
}

void TestQuestionContent::viewingCopyFollowsNoLink()
{
    const QString secret = m_home->filePath(u"secret.txt"_s);
    QVERIFY(writeFile(secret, "SECRET"));
    const QString path = unpacked() + u"/res/a.txt"_s;
    QVERIFY(writeFile(path, "text"));
    // A link where the copy goes is neither written through nor shown.
    QVERIFY(QFile::link(secret, path + u".txt"_s));
    // The link at the copy path makes the copy fail, and the file it points to stays unchanged.
    QCOMPARE(DocumentFile::makeViewingCopy(path, path + u".txt"_s), CopyResult::Failed);
    QCOMPARE(readFile(secret), QByteArray("SECRET"));
    // A linked attachment is not copied.
    const QString linked = unpacked() + u"/res/b.txt"_s;
    QVERIFY(QFile::link(secret, linked));
    // A source that is itself a link fails, and no copy appears.
    QCOMPARE(DocumentFile::makeViewingCopy(linked, linked + u".txt"_s), CopyResult::Failed);
    QVERIFY(!QFile::exists(linked + u".txt"_s));
}

void TestQuestionContent::textIsDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString chinese = u"家长须知：按时完成。"_s;
    QStringEncoder gb("GB18030");
    // WriteBom makes the bytes start with a UTF-16LE mark, the cue this row relies on.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("utf-8") << chinese.toUtf8() << chinese;
    // The UTF-8 byte order mark must be dropped from the text.
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + chinese.toUtf8() << chinese;
    // GB18030 carries no mark and must still be recognised.
    QTest::newRow("gb18030") << QByteArray(gb(chinese)) << chinese;
    QTest::newRow("utf-16 with mark") << QByteArray(utf16(chinese)) << chinese;
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestQuestionContent::textIsDecoded()
{
    QFETCH(QByteArray, bytes);
    QTEST(DocumentFile::decodeText(bytes), "text");
}

QTEST_MAIN(TestQuestionContent)
#include "tst_questioncontent.moc"
