#pragma once
#include "platform/CropGeometry.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

// The crop editor's canvas: the picture under a crop frame centred in the
// view, the rest dimmed. Dragging moves the picture; the mouse wheel zooms
// it about the frame's centre, standing in for a pinch.
class CropView : public QWidget
{
    Q_OBJECT
public:
    explicit CropView(QWidget *parent = nullptr);

    CropGeometry &cropGeometry() { return m_geometry; }
    const CropGeometry &cropGeometry() const { return m_geometry; }
    // What is shown: any copy of the picture (scaled down when very large).
    void setDisplayImage(const QImage &image);
    QImage displayImage() const { return m_display; }

    // The crop frame in view coordinates.
    QRectF frameRect() const;
    // Changes that do not come from a gesture of the teacher.
    void setZoom(double zoom);
    void setCropSize(const QSizeF &size);
    void resetTransform();

    bool isTransforming() const { return m_dragging || m_wheeling; }
    // How much one wheel notch (120) zooms.
    static constexpr double kWheelStep = 1.1;

Q_SIGNALS:
    // A gesture starts moving or zooming the picture / the last one ended.
    void transformBegan();
    void transformEnded();
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setTransforming(bool dragging, bool wheeling);

    CropGeometry m_geometry;
    QImage m_display;
    QPointF m_lastPos;
    bool m_dragging = false;
    bool m_wheeling = false;
    QTimer m_wheelEnd;
};
