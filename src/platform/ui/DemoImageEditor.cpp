/*
 * Builds the crop editor: a dark top bar with cancel and save, the CropView taking all spare
 * height, and a bottom bar of three frame-shape buttons. The source image sets the crop geometry,
 * while the preview, when given, is what the view shows. Save and cancel both set m_finished and
 * disable both buttons, so only the first of them counts. Save renders the crop on a worker thread
 * from copies; cancel queues an empty result. Both reach the done callback through deliver, from
 * the event loop.
 */
#include "platform/ui/DemoImageEditor.h"

#include "platform/ui/CropView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Flat and without focus, so the bar buttons never take keyboard focus. They are at least 36
// pixels high.
QPushButton *barButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    return button;
}

// Fills its own window colour, so the bar stays dark whatever the parent paints. The fixed height
// keeps the bars out of the layout's stretch.
QWidget *darkBar(QWidget *parent, int height)
{
    auto *bar = new QWidget(parent);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(20, 20, 20));
    pal.setColor(QPalette::ButtonText, Qt::white);
    bar->setPalette(pal);
    bar->setFixedHeight(height);
    return bar;
}

} // namespace

DemoImageEditor::DemoImageEditor(QWidget *parent) : BaseViewController(parent), m_cropView(new CropView(this))
{
    setObjectName(QStringLiteral("DemoImageEditor"));
    CropGeometry &g = m_cropView->cropGeometry();
    // Starts with the square frame, the same size setSquareAction sets.
    g.setCropSize(QSizeF(320, 320));
    // These bounds are what minimumScale and maximumScale report back.
    g.setScaleLimits(0.2, 10);

    auto *top = darkBar(this, 44);
    m_cancelButton = barButton(QStringLiteral("取消"), QStringLiteral("cropCancel"), top);
    m_saveButton = barButton(QStringLiteral("保存"), QStringLiteral("cropSave"), top);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(8, 0, 8, 0);
    topRow->addWidget(m_cancelButton);
    topRow->addStretch();
    topRow->addWidget(m_saveButton);

    auto *bottom = darkBar(this, 48);
    auto *square = barButton(QStringLiteral("1:1"), QStringLiteral("cropSquare"), bottom);
    auto *landscape = barButton(QStringLiteral("4:3"), QStringLiteral("cropLandscape"), bottom);
    auto *portrait = barButton(QStringLiteral("3:4"), QStringLiteral("cropPortrait"), bottom);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->addStretch();
    // A stretch after each button, plus the one before the first, spreads the three evenly across
    // the bar.
    for (QPushButton *b : {square, landscape, portrait}) {
        bottomRow->addWidget(b);
        bottomRow->addStretch();
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    // Stretch factor 1 gives the view all the height the two fixed bars leave.
    column->addWidget(m_cropView, 1);
    column->addWidget(bottom);

    // Sets the resting colour before any gesture signal can arrive.
    setSaveTint(restingTint());
    connect(m_cancelButton, &QPushButton::clicked, this, &DemoImageEditor::cancel);
    connect(m_saveButton, &QPushButton::clicked, this, &DemoImageEditor::done);
    connect(square, &QPushButton::clicked, this, &DemoImageEditor::setSquareAction);
    connect(landscape, &QPushButton::clicked, this, &DemoImageEditor::setLandscapeAction);
    connect(portrait, &QPushButton::clicked, this, &DemoImageEditor::setLPortraitAction);
    // The save button stays dark for as long as CropView reports a gesture moving or zooming the
    // picture.
    connect(m_cropView, &CropView::transformBegan, this, [this] { setSaveTint(gestureTint()); });
    connect(m_cropView, &CropView::transformEnded, this, [this] { setSaveTint(restingTint()); });
    // The watcher emits finished in its own thread, the main one, so the callback runs there with
    // cancelled false.
    connect(&m_crop, &QFutureWatcher<QImage>::finished, this, [this] { deliver(m_crop.result(), false); });
}

DemoImageEditor::~DemoImageEditor()
{
    // The crop works on copies; wait for it so that nothing runs on.
    m_crop.disconnect(this);
    // Blocks until a running render has returned.
    m_crop.waitForFinished();
}

void DemoImageEditor::setSourceImage(const QImage &image)
{
    m_source = image;
    updateImageGeometry();
}

void DemoImageEditor::setPreviewImage(const QImage &image)
{
    m_preview = image;
    updateImageGeometry();
}

void DemoImageEditor::updateImageGeometry()
{
    // The source sets the geometry; the preview, a smaller copy, only shows it.
    const QImage &geometryImage = m_source.isNull() ? m_preview : m_source;
    m_cropView->cropGeometry().setImageSize(QSizeF(geometryImage.size()));
    // Shows the preview when there is one, and the source otherwise.
    m_cropView->setDisplayImage(m_preview.isNull() ? m_source : m_preview);
}

void DemoImageEditor::reset(bool animated)
{
    Q_UNUSED(animated);
    m_cropView->resetTransform();
}

QSize DemoImageEditor::cropSize() const
{
    // toSize rounds each side to whole pixels.
    return m_cropView->cropGeometry().cropSize().toSize();
}
double DemoImageEditor::minimumScale() const
{
    return m_cropView->cropGeometry().minimumScale();
}
double DemoImageEditor::maximumScale() const
{
    return m_cropView->cropGeometry().maximumScale();
}
double DemoImageEditor::zoomScale() const
{
    return m_cropView->cropGeometry().zoom();
}
void DemoImageEditor::setZoom(double scale)
{
    m_cropView->setZoom(scale);
}

void DemoImageEditor::setSquareAction()
{
    m_cropView->setCropSize(QSizeF(320, 320));
}
void DemoImageEditor::setLandscapeAction()
{
    m_cropView->setCropSize(QSizeF(320, 240));
}
void DemoImageEditor::setLPortraitAction()
{
    m_cropView->setCropSize(QSizeF(240, 320));
}

void DemoImageEditor::setSaveTint(const QColor &color)
{
    QPalette pal = m_saveButton->palette();
    pal.setColor(QPalette::ButtonText, color);
    m_saveButton->setPalette(pal);
}

void DemoImageEditor::done()
{
    // A second save, or a save after cancel, does nothing, so the callback comes at most once.
    if (m_finished)
        return;
    m_finished = true;
    m_saveButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    // Crop from copies in the background; the result comes back here.
    const CropGeometry geometry = m_cropView->cropGeometry();
    const QImage picture = m_source.isNull() ? m_preview : m_source;
    // The result comes back through the watcher's finished signal, connected in the constructor.
    m_crop.setFuture(QtConcurrent::run([geometry, picture] { return geometry.render(picture); }));
}

void DemoImageEditor::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    m_saveButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    // Like the crop, the answer comes from the event loop, never from
    // inside the button's own click.
    QMetaObject::invokeMethod(
        this, [this] { deliver(QImage(), true); }, Qt::QueuedConnection);
}

void DemoImageEditor::deliver(const QImage &image, bool cancelled)
{
    // Calls a copy of the callback, so the call still runs even if the callback replaces
    // m_doneCallback. An unset callback is skipped.
    if (DoneCallback callback = m_doneCallback)
        callback(image, cancelled);
}
