/*
 * Shows a black screen with a preview label and three buttons, all built in viewDidLoad rather
 * than in the constructor. take clears the last still, disables use and retake, shows a waiting
 * text and asks ImStillCamera for a capture. The captured signal leads to showStill, which stores
 * the image and enables the buttons again. Use copies the still and the callback, dismisses the
 * screen, and then calls the callback.
 */
#include "ImCameraViewController.h"

#include "platform/im/ImStillCamera.h"

#include <QLabel>
#include <QPushButton>

namespace {

QPushButton *cameraBarButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    // Disabled buttons turn grey, which shows while a capture is pending.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; "
                                         "font-size: 17px; } QPushButton:disabled { color: #808080; }"));
    return button;
}

} // namespace

ImCameraViewController::ImCameraViewController(std::function<void(const QImage &)> use, QWidget *parent)
    : BaseViewController(parent), m_onUse(std::move(use))
{
    setObjectName(QStringLiteral("imCamera"));
}

void ImCameraViewController::viewDidLoad()
{
    paintBackground(this, Qt::black);
    m_preview = new QLabel(this);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    m_cancel = cameraBarButton(QStringLiteral("取消"), QStringLiteral("cameraCancel"), this);
    m_retake = cameraBarButton(QStringLiteral("重拍"), QStringLiteral("cameraRetake"), this);
    m_use = cameraBarButton(QStringLiteral("使用照片"), QStringLiteral("cameraUse"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismissViewController(true); });
    connect(m_retake, &QPushButton::clicked, this, &ImCameraViewController::take);
    connect(m_use, &QPushButton::clicked, this, [this] {
        // A click does nothing while no image is held.
        if (m_still.isNull())
            return;
        // The still and the callback are copied before dismissViewController, so the call after it
        // reads no members of the screen.
        const QImage still = m_still;
        auto use = m_onUse;
        dismissViewController(true);
        if (use)
            use(still);
    });
    m_camera = new ImStillCamera(this);
    // The signal's second argument is ignored.
    connect(m_camera, &ImStillCamera::captured, this, [this](const QImage &image, bool) { showStill(image); });
    // The first capture starts as soon as the view has loaded.
    take();
}

void ImCameraViewController::take()
{
    m_still = QImage();
    m_use->setEnabled(false);
    m_retake->setEnabled(false);
    m_preview->setPixmap({});
    m_preview->setText(QStringLiteral("正在拍摄…"));
    m_camera->capture();
}

void ImCameraViewController::showStill(const QImage &image)
{
    m_still = image;
    // With a null image, only retake is enabled.
    m_use->setEnabled(!image.isNull());
    m_retake->setEnabled(true);
    m_preview->setText({});
    if (!image.isNull())
        m_preview->setPixmap(
            QPixmap::fromImage(image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ImCameraViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has made the widgets.
    if (!m_preview)
        return;
    // The bottom 60 pixels hold the buttons, and the preview gets the rest.
    const int bar = 60;
    m_preview->setGeometry(0, 0, width(), height() - bar);
    m_cancel->setGeometry(10, height() - bar, 80, bar);
    m_retake->setGeometry(width() / 2 - 40, height() - bar, 80, bar);
    m_use->setGeometry(width() - 110, height() - bar, 100, bar);
    if (!m_still.isNull())
        showStill(m_still);
}
