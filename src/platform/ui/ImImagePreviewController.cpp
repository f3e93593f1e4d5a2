/*
 * Shows one picture file on black. viewDidLoad shows a loading label and starts an asynchronous
 * decode; the callback stores the image and calls showImage, which scales it to the current size.
 * Resizes rescale it, and any mouse release dismisses the screen.
 */
#include "ImImagePreviewController.h"

#include "platform/im/ImMedia.h"

#include <QLabel>

ImImagePreviewController::ImImagePreviewController(const QString &path, QWidget *parent)
    : BaseViewController(parent), m_path(path)
{
    setObjectName(QStringLiteral("imImagePreview"));
}

void ImImagePreviewController::viewDidLoad()
{
    paintBackground(this, Qt::black);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    m_label->setText(QStringLiteral("正在加载…"));
    // The decode is capped at 2048 pixels per side; a null result leaves the error text where the
    // picture would be.
    ImMedia::decodePictureAsync(m_path, QSize(2048, 2048), this, [this](const QImage &image) {
        m_image = image;
        if (image.isNull())
            m_label->setText(QStringLiteral("图片无法显示"));
        showImage();
    });
}

void ImImagePreviewController::showImage()
{
    // A resize before viewDidLoad has no label to place.
    if (!m_label)
        return;
    m_label->setGeometry(rect());
    // Scaling always starts from the stored decode, so shrinking and then growing loses no detail.
    if (!m_image.isNull())
        m_label->setPixmap(QPixmap::fromImage(m_image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ImImagePreviewController::mouseReleaseEvent(QMouseEvent *)
{
    dismissViewController(true);
}

void ImImagePreviewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    showImage();
}
