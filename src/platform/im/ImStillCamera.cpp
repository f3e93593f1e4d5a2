/*
 * Takes one still picture per capture() call, from the default video input when there is one and
 * otherwise from a drawn test pattern. capture() builds a capture session, a camera and an image
 * capture as children. The first of four outcomes (a picture, a capture error, a camera error or
 * the time-out) goes through deliver(), and m_busy turns the later ones away. deliver() tears the
 * objects down with release() before it emits captured, so a slot may call capture() again at
 * once. The destructor also calls release(), so a camera that is still starting is stopped.
 */
#include "ImStillCamera.h"

#include "platform/Dispatch.h"
#include "platform/im/ImTypes.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QTimeZone>

ImStillCamera::ImStillCamera(QObject *parent) : QObject(parent)
{}

ImStillCamera::~ImStillCamera()
{
    release();
}

bool ImStillCamera::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void ImStillCamera::capture()
{
    // A second call while one is under way is ignored, so the caller gets a single captured
    // signal.
    if (m_busy)
        return;
    m_busy = true;
    if (!hasCamera()) {
        // Delivered from the event loop, like a camera's picture.
        Dispatch::onMain([this] { deliver(testPattern(QSize(960, 720), ImTime::now()), false); }, this);
        return;
    }
    m_session = new QMediaCaptureSession(this);
    m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
    m_capture = new QImageCapture(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    // Shared by both error signals and the time-out; whichever comes after a picture is turned
    // away by m_busy in deliver().
    auto fallBack = [this] { deliver(testPattern(QSize(960, 720), ImTime::now()), false); };
    connect(m_capture, &QImageCapture::readyForCaptureChanged, this, [this](bool ready) {
        // Shoots only once the image capture reports it is ready; m_busy keeps a late ready state
        // from shooting after deliver() has run.
        if (ready && m_busy)
            m_capture->capture();
    });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) { deliver(image, true); });
    connect(m_capture, &QImageCapture::errorOccurred, this, fallBack);
    connect(m_camera, &QCamera::errorOccurred, this, fallBack);
    // The time-out is not cancelled when a picture arrives; when it fires later, deliver() finds
    // m_busy false and returns.
    Dispatch::after(kTimeoutMs, fallBack, this);
    m_camera->start();
}

void ImStillCamera::deliver(const QImage &image, bool fromCamera)
{
    if (!m_busy)
        return;
    // Cleared before release() and the emit, so the other outcomes of this capture are ignored and
    // a slot may start a new one.
    m_busy = false;
    release();
    Q_EMIT captured(image, fromCamera);
}

void ImStillCamera::release()
{
    // The camera is stopped before deletion; deleting null pointers does nothing, so release() is
    // harmless when nothing was started or it already ran.
    if (m_camera)
        m_camera->stop();
    delete m_session;
    delete m_capture;
    delete m_camera;
    m_session = nullptr;
    m_capture = nullptr;
    m_camera = nullptr;
}

QImage ImStillCamera::testPattern(const QSize &size, const QDateTime &when)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    const int n = int(std::size(bars));
    for (int i = 0; i < n; ++i) {
        // Each edge is computed from i/n of the width, so rounding leaves no gap: for width 10 and
        // 8 bars the edges fall at 0,1,2,3,5,6,7,8,10, and the bars are 1 or 2 pixels wide.
        const int x0 = size.width() * i / n, x1 = size.width() * (i + 1) / n;
        p.fillRect(QRect(x0, 0, x1 - x0, size.height()), bars[i]);
    }
    // The band starts at two thirds of the height and is a sixth tall: for 720 pixels it covers
    // rows 480 to 599, and the text is 60 pixels high.
    const QRect band(0, size.height() * 2 / 3, size.width(), size.height() / 6);
    // Alpha 170 darkens the bars behind the text without hiding them.
    p.fillRect(band, QColor(0, 0, 0, 170));
    QFont font;
    font.setPixelSize(band.height() / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    // Every time in the app is Beijing time, whatever zone the machine is in.
    p.drawText(band, Qt::AlignCenter, when.toTimeZone(ImTime::zone()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return image;
}
