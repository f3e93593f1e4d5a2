#pragma once
#include "platform/ui/BaseViewController.h"

#include <QFutureWatcher>
#include <QImage>
#include <QSize>
#include <functional>

class CropView;
class QPushButton;

// The portrait crop editor: the picture under a crop frame of 320 × 320
// points (the shape buttons switch to 320 × 240 and 240 × 320), zoomable
// from 0.2 to 10 times by wheel or setZoom, moved by dragging. It brings its
// own bar ("取消", "保存"), so it can be pushed with the navigation bar hidden.
//
// The caller gives the source picture (what is cropped) and a preview (what
// is shown while editing; the source is shown when there is none), resets
// the editor, sets the done callback and shows it. The callback comes once,
// on the main thread: after "保存" with the frame's content as an image of
// the frame's size, cropped in the background, and `cancelled` false; after
// "取消" with no image and `cancelled` true.
class DemoImageEditor : public BaseViewController
{
    Q_OBJECT
public:
    using DoneCallback = std::function<void(const QImage &image, bool cancelled)>;

    explicit DemoImageEditor(QWidget *parent = nullptr);
    ~DemoImageEditor() override;

    void setSourceImage(const QImage &image);
    QImage sourceImage() const { return m_source; }
    void setPreviewImage(const QImage &image);
    QImage previewImage() const { return m_preview; }
    void setDoneCallback(DoneCallback callback) { m_doneCallback = std::move(callback); }

    // Zoom 1 with the picture centred in the frame. The change is immediate
    // whether or not `animated` is asked for.
    void reset(bool animated);

    QSize cropSize() const;
    double minimumScale() const;
    double maximumScale() const;
    double zoomScale() const;
    void setZoom(double scale); // held within the limits

    // The three frame shapes.
    void setSquareAction();
    void setLandscapeAction();
    void setLPortraitAction();

    // Save and cancel, as the bar's buttons do them.
    void done();
    void cancel();
    bool isFinished() const { return m_finished; }

    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    CropView *cropView() const { return m_cropView; }
    // The save button's colour: dark blue while a gesture moves or zooms the
    // picture, bright blue otherwise.
    static QColor gestureTint() { return {0, 49, 98}; }
    static QColor restingTint() { return {0, 128, 255}; }

private:
    void updateImageGeometry();
    void setSaveTint(const QColor &color);
    void deliver(const QImage &image, bool cancelled);

    CropView *m_cropView;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QImage m_source, m_preview;
    DoneCallback m_doneCallback;
    bool m_finished = false;
    QFutureWatcher<QImage> m_crop;
};
