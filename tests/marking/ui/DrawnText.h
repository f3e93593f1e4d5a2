// What a widget draws as text, caught from the painter: each run of text
// with the rectangle its glyphs' advance and line height cover and its
// baseline, in the widget's coordinates, and its font. Tests check with it
// that a text is drawn whole, where it is drawn and how, whatever view draws
// it.
#pragma once
#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <climits>

namespace marking_test {

struct DrawnRun
{
    QString text;
    QRectF rect;
    qreal baseline;
    QFont font;
};

class TextRecorder : public QPaintEngine
{
public:
    TextRecorder() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Spaces that end a line hang past its width and show nothing.
        const QString text = item.text();
        qsizetype inked = text.size();
        while (inked > 0 && text.at(inked - 1).isSpace())
            --inked;
        const qreal width = item.width() - QFontMetricsF(item.font()).horizontalAdvance(text.mid(inked));
        const QRectF rect(p.x(), p.y() - item.ascent(), width, item.ascent() + item.descent());
        runs.append({text, m_transform.mapRect(rect), m_transform.map(p).y(), item.font()});
    }
    QList<DrawnRun> runs;

private:
    QTransform m_transform;
};

class TextCanvas : public QPaintDevice
{
public:
    explicit TextCanvas(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<DrawnRun> runs() const { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    mutable TextRecorder m_engine;
};

inline QList<DrawnRun> drawnText(QWidget *widget)
{
    TextCanvas canvas(widget->size());
    QPainter painter(&canvas);
    widget->render(&painter);
    painter.end();
    return canvas.runs();
}

} // namespace marking_test
