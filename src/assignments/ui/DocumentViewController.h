#pragma once
#include "assignments/DocumentFile.h"
#include "assignments/ui/ZoomablePdfView.h"
#include "core/ui/RootViewController.h"
#include "core/ui/ScanImageView.h"
#include "platform/ui/MoviePlayerViewController.h"

#include <QPointer>

class QLabel;
class QPdfDocument;
class QPlainTextEdit;

// Shows one attachment of a question. Opening makes the viewing copy (the
// attachment's path, ".", the suffix) beside the attachment on a worker
// (a copy made earlier is used as it is), then shows the copy by its kind:
// a PDF page by page at the screen's width, zoomable from there (pages
// render as they scroll into view), a Word, Excel or PowerPoint file as the
// PDF that LibreOffice makes of it (the viewing copy is that PDF, made on a
// worker; leaving the screen stops it), text read only, a page's text, a
// picture in the zoomable viewer (a tap closes it and the screen), audio and
// video in the movie player (closing it leaves the screen too). Other kinds
// show "无法在本设备上打开此类文件（.docx）", a missing attachment "文件不存在".
// Nothing of the file runs.
//
// No title and no bar buttons of its own: the standard back item pops it.
class DocumentViewController : public RootViewController, public ScanImageDelegate
{
    Q_OBJECT
public:
    enum class Shown { Nothing, Pdf, Text, Picture, Media, Message };

    explicit DocumentViewController(QWidget *parent = nullptr);
    ~DocumentViewController() override;

    void setPath(const QString &path) { m_path = path; }
    void setFileSufferx(const QString &suffix) { m_suffix = suffix; }
    void setFileName(const QString &name) { m_fileName = name; }
    QString path() const { return m_path; }
    QString fileSufferx() const { return m_suffix; }
    QString fileName() const { return m_fileName; }
    QString viewingCopyPath() const { return DocumentFile::viewingCopyPath(m_path, m_suffix); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // What the screen shows now.
    Shown shown() const { return m_shown; }
    QString message() const;
    QPdfDocument *pdfDocument() const { return m_pdf; }
    ZoomablePdfView *pdfView() const { return m_pdfView; }
    QPlainTextEdit *textView() const { return m_text; }
    ScanImageView *pictureView() const { return m_picture; }
    MoviePlayerViewController *moviePlayer() const { return m_player; }
    // How the viewing copy came about (valid once shown() is no longer Nothing).
    DocumentFile::CopyResult copyResult() const { return m_copyResult; }

    // ScanImageDelegate: the picture was tapped away.
    void RemoveView() override;

Q_SIGNALS:
    void documentShown();

private:
    void copied(DocumentFile::CopyResult result);
    void stopCopying();
    void showCopy(const QString &file);
    void showMessage(const QString &text);
    void showContent(QWidget *content, Shown shown);
    void leave();

    QString m_path, m_suffix, m_fileName;
    Shown m_shown = Shown::Nothing;
    bool m_copying = false;
    OfficeConverter::CancelFlag m_cancel = OfficeConverter::makeCancelFlag();
    DocumentFile::CopyResult m_copyResult = DocumentFile::CopyResult::Failed;
    QPdfDocument *m_pdf = nullptr;
    ZoomablePdfView *m_pdfView = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_message = nullptr;
    ScanImageView *m_picture = nullptr;
    QPointer<MoviePlayerViewController> m_player;
};
