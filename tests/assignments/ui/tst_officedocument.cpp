// A Word attachment of assignment 88, written by the test, opened from the
// task hub with the installed LibreOffice: its text shows in the viewer.
#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/HubFixture.h"
#include "platform/OfficeConverter.h"
#include "platform/ui/NavigationBar.h"
#include "support/Fixtures.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QStandardPaths>

using namespace hub_test;

namespace {

// The smallest Word document: its content types, the package's one
// relationship and one paragraph.
bool writeDocx(const QString &path, const QString &text)
{
    // The content-types part gives generic types to the .rels and .xml extensions and overrides
    // /word/document.xml as the main wordprocessing part, so that part is read as the document
    // body.
    const QByteArray types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)";
    // The one package relationship, rId1, points from the package root to word/document.xml as the
    // office document, which is how the body is located inside the zip.
    const QByteArray rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" )"
        R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
        R"(Target="word/document.xml"/></Relationships>)";
    // The text goes into one run of one paragraph. toHtmlEscaped keeps any text well-formed XML,
    // for example "a<b" becomes "a&lt;b", and toUtf8 matches the encoding the declaration names.
    const QByteArray document = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                                R"(<w:body><w:p><w:r><w:t>)" +
                                text.toHtmlEscaped().toUtf8() + R"(</w:t></w:r></w:p></w:body></w:document>)";
    // Returns what writeZip reports, so the caller's QVERIFY fails when the archive cannot be
    // written.
    return Fixtures::writeZip(path, {Fixtures::ZipEntry::file(u"[Content_Types].xml"_s, types),
                                     Fixtures::ZipEntry::file(u"_rels/.rels"_s, rels),
                                     Fixtures::ZipEntry::file(u"word/document.xml"_s, document)});
}

} // namespace

class TestOfficeDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wordDocumentShowsItsText();
};

void TestOfficeDocument::initTestCase()
{
    ReplyHandlerUi::install();
    // A QSKIP in initTestCase skips every test function of the class when no soffice is found on
    // the PATH.
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
        QSKIP("LibreOffice is not installed (scripts/install-deps.sh installs it)");
}

void TestOfficeDocument::wordDocumentShowsItsText()
{
    // The converter's options are shared defaults that this test changes (timeout, then program),
    // so a copy is kept to put back at the end.
    const OfficeConverter::Options settings = OfficeConverter::defaults();
    HubFixture f;
    // A busy machine may take minutes to start LibreOffice the first time.
    OfficeConverter::defaults().timeoutMs = 600000;
    // The hub's attachment at index 5 points at res/plan.docx, and this writes the document there
    // before the hub is opened.
    const QString source = HubFixture::unpacked() + u"/res/plan.docx"_s;
    QVERIFY(writeDocx(source, u"Spring outing plan 春游方案"_s));
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    TaskViewController *hub = f.pushHub();

    HubFixture::tapAttachment(hub, 5);
    DocumentViewController *viewer = nullptr;
    QTRY_VERIFY((viewer = qobject_cast<DocumentViewController *>(f.nav->topViewController())));
    QVERIFY(ProgressHUD::shared().isVisible());
    // The 660000 ms wait is longer than the 600000 ms conversion limit set above, so a conversion
    // that runs out of time still ends in a shown state instead of a test timeout.
    QTRY_VERIFY_WITH_TIMEOUT(viewer->shown() != DocumentViewController::Shown::Nothing, 660000);
    // Copied means this opening made the PDF, unlike the Existing result of the second opening
    // below.
    QCOMPARE(viewer->copyResult(), DocumentFile::CopyResult::Copied);
    QCOMPARE(viewer->shown(), DocumentViewController::Shown::Pdf);
    QVERIFY(!ProgressHUD::shared().isVisible());
    QVERIFY(viewer->pdfView()->isVisible());
    QCOMPARE(viewer->pdfDocument()->pageCount(), 1);
    // simplified() folds the line breaks and runs of spaces left by PDF text extraction, so the
    // phrase can match as one line.
    const QString shown = viewer->pdfDocument()->getAllText(0).text().simplified();
    QVERIFY2(shown.contains(u"Spring outing plan 春游方案"_s), qPrintable(shown));

    // The PDF is the viewing copy beside the attachment; nothing else is left there.
    QCOMPARE(viewer->viewingCopyPath(), source + u".docx.pdf"_s);
    QVERIFY(readFile(viewer->viewingCopyPath()).startsWith("%PDF-"));
    // Hidden files are listed too, so any other file with plan in its name left beside the
    // attachment by the conversion makes the list differ from these two.
    QCOMPARE(QDir(QFileInfo(source).path()).entryList({u"*plan*"_s}, QDir::Files | QDir::Hidden),
             (QStringList{u"plan.docx"_s, u"plan.docx.docx.pdf"_s}));

    // The second opening shows that PDF without converting again.
    QSignalSpy listed(hub, &TaskViewController::listHandled);
    Fixture::tap(f.nav->navigationBar()->leftWidget());
    QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
    QTRY_VERIFY(listed.count() >= 1); // touches are off until the list is in
    // The converter now points at a path under home that this test never writes, so a second
    // conversion could not succeed; the Existing result shows the first PDF is reused.
    OfficeConverter::defaults().program = f.home.filePath(u"no-office/soffice"_s);
    HubFixture::tapAttachment(hub, 5);
    QTRY_VERIFY((viewer = qobject_cast<DocumentViewController *>(f.nav->topViewController())));
    QTRY_VERIFY(viewer->shown() != DocumentViewController::Shown::Nothing);
    QCOMPARE(viewer->copyResult(), DocumentFile::CopyResult::Existing);
    QCOMPARE(viewer->shown(), DocumentViewController::Shown::Pdf);
    OfficeConverter::defaults() = settings;
}

QTEST_MAIN(TestOfficeDocument)
#include "tst_officedocument.moc"
