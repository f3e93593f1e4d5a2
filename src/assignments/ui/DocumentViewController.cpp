/*
 * Runs the attachment viewer in two stages. viewDidLoad starts a worker that makes the viewing
 * copy (a PDF conversion for Office files, otherwise a plain copy) under a spinner. copied() then
 * takes the result on the main thread and shows the copy by its kind, or a message. m_copying
 * links the stages: stopCopying() clears it, raises the cancel flag shared with the worker and
 * dismisses the spinner, so a result that arrives afterwards is dropped. documentShown is emitted
 * only after a result has been handled.
 */
#include "assignments/ui/DocumentViewController.h"

#include "assignments/QuestionContent.h"
#include "core/ui/ZoomImageView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
Q_LOGGING_CATEGORY(lcDocument, "tc.assignments.document")

// Text files beyond this are shown up to it.
constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;

QByteArray readHead(const QString &path)
{
    QFile file(path);
    // A larger file yields only its first 16 MiB, and a file that cannot be opened yields an empty
    // array.
    return file.open(QIODevice::ReadOnly) ? file.read(kMaxTextBytes) : QByteArray();
}

} // namespace

DocumentViewController::DocumentViewController(QWidget *parent) : RootViewController(parent)
{
    setObjectName(QStringLiteral("documentViewer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

DocumentViewController::~DocumentViewController()
{
    stopCopying();
}

void DocumentViewController::viewDidLoad()
{
    RootViewController::viewDidLoad();
    ProgressHUD::show();
    // Set before the worker starts, so copied() accepts the result.
    m_copying = true;
    // Copied into locals so the worker lambda captures values and reads no member of the screen.
    const QString source = m_path;
    const QString suffix = m_suffix;
    const QString copy = viewingCopyPath();
    const OfficeConverter::Options office = OfficeConverter::defaults();
    const OfficeConverter::CancelFlag cancel = m_cancel;
    auto *watcher = new QFutureWatcher<DocumentFile::CopyResult>(this);
    // The watcher is a child of the screen and the connection has the screen as context, so
    // neither outlives it.
    connect(watcher, &QFutureWatcher<DocumentFile::CopyResult>::finished, this, [this, watcher] {
        // Deletion is deferred, so reading the result on the next line is still valid.
        watcher->deleteLater();
        copied(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([source, suffix, copy, office, cancel] {
        if (DocumentFile::kindOf(suffix) == DocumentFile::Kind::Office)
            return DocumentFile::makePdfCopy(source, suffix, copy, office, cancel);
        return DocumentFile::makeViewingCopy(source, copy);
    }));
}

void DocumentViewController::viewWillDisappear(bool animated)
{
    RootViewController::viewWillDisappear(animated);
    // Leaving while the copy is being made: the spinner goes with the
    // screen, and a conversion nobody waits for stops.
    stopCopying();
}

void DocumentViewController::stopCopying()
{
    if (!m_copying)
        return;
    m_copying = false;
    // The worker may still finish; copied() then sees m_copying false and ignores it.
    m_cancel->store(true);
    ProgressHUD::dismiss();
}

void DocumentViewController::copied(DocumentFile::CopyResult result)
{
    if (!m_copying)
        return; // the screen was left meanwhile
    m_copying = false;
    ProgressHUD::dismiss();
    m_copyResult = result;
    switch (result) {
    case DocumentFile::CopyResult::Copied:
    // A copy left from an earlier opening is shown exactly like a fresh one.
    case DocumentFile::CopyResult::Existing:
        showCopy(viewingCopyPath());
        break;
    case DocumentFile::CopyResult::Missing:
        showMessage(QStringLiteral("文件不存在"));
        break;
    case DocumentFile::CopyResult::Unconvertible:
        showMessage(DocumentFile::unsupportedMessage(m_suffix));
        break;
    case DocumentFile::CopyResult::Failed:
    case DocumentFile::CopyResult::Cancelled:
        qCWarning(lcDocument) << "no viewing copy of a" << m_suffix << "attachment";
        showMessage(QStringLiteral("无法打开附件"));
        break;
    }
    // Emitted for messages as well as content, including when showCopy() falls back to a message.
    Q_EMIT documentShown();
}

void DocumentViewController::showCopy(const QString &file)
{
    switch (DocumentFile::kindOf(m_suffix)) {
    case DocumentFile::Kind::Pdf:
    case DocumentFile::Kind::Office: {
        m_pdf = new QPdfDocument(this);
        // A copy that fails to load shows a message instead; the document stays a child of the
        // screen.
        if (m_pdf->load(file) != QPdfDocument::Error::None) {
            showMessage(QStringLiteral("无法打开附件"));
            return;
        }
        m_pdfView = new ZoomablePdfView;
        m_pdfView->setDocument(m_pdf);
        showContent(m_pdfView, Shown::Pdf);
        return;
    }
    case DocumentFile::Kind::Text:
    case DocumentFile::Kind::Html: {
        // Decoded from at most kMaxTextBytes of the copy.
        const QString text = DocumentFile::decodeText(readHead(file));
        m_text = new QPlainTextEdit;
        m_text->setReadOnly(true);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->setPlainText(
            DocumentFile::kindOf(m_suffix) == DocumentFile::Kind::Html ? QuestionContent::htmlText(text) : text);
        showContent(m_text, Shown::Text);
        return;
    }
    case DocumentFile::Kind::Picture: {
        QImageReader reader(file);
        // Applies the picture's stored orientation before display.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            showMessage(QStringLiteral("无法打开附件"));
            return;
        }
        // Over the whole screen, not in the layout; the bar stays, with its
        // back item.
        m_picture = new ScanImageView(rect(), this, this);
        m_picture->imageV()->setImage(image);
        m_picture->showOver(this, ScanImageView::Bar::Kept, ScanImageView::Entry::AtOnce);
        // Set here because the picture view bypasses showContent().
        m_shown = Shown::Picture;
        return;
    }
    case DocumentFile::Kind::Media: {
        // Set before presenting, so shown() reads Media while the player is up.
        m_shown = Shown::Media;
        auto *player = new MoviePlayerViewController(QUrl::fromLocalFile(file));
        m_player = player;
        connect(player, &MoviePlayerViewController::playbackFinished, this, [this] {
            // m_player is a QPointer, so a player already destroyed is skipped.
            if (m_player)
                m_player->dismissViewController(true);
            // The end of playback also leaves the viewer.
            leave();
        });
        presentViewController(player, true);
        return;
    }
    case DocumentFile::Kind::Unsupported:
        showMessage(DocumentFile::unsupportedMessage(m_suffix));
        return;
    }
}

void DocumentViewController::showMessage(const QString &text)
{
    m_message = new QLabel(text);
    m_message->setObjectName(QStringLiteral("documentMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Plain text, so a suffix inside the message is never read as markup.
    m_message->setTextFormat(Qt::PlainText);
    QFont font;
    font.setPixelSize(16);
    m_message->setFont(font);
    showContent(m_message, Shown::Message);
}

QString DocumentViewController::message() const
{
    return m_message ? m_message->text() : QString();
}

void DocumentViewController::showContent(QWidget *content, Shown shown)
{
    m_shown = shown;
    layout()->addWidget(content);
    content->show();
}

void DocumentViewController::RemoveView()
{
    leave();
}

void DocumentViewController::leave()
{
    // Pops only while this screen is on top, so repeated calls, or calls after another screen is
    // pushed, do nothing.
    if (NavigationController *nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewController(true);
}
