#pragma once
#include "administration/TileGridLayout.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <functional>

// A vertically scrolling grid of equal tiles, laid out by a TileGridLayout
// over the view's width (the class management and attendance grids, the
// camera grid). The owner says how many tiles there are and makes each
// tile's widget; a tap (press and release on one tile, without a drag in
// between, such as a pull to refresh) reports its index.
class TileGridView : public QScrollArea
{
    Q_OBJECT
public:
    // Makes the widget of tile `index`, of the layout's item size.
    using CellFactory = std::function<QWidget *(int index)>;

    explicit TileGridView(QWidget *parent = nullptr);
    ~TileGridView() override;

    void setTileLayout(const TileGridLayout &layout);
    // The colour behind the tiles.
    void setBackgroundColor(const QColor &color);
    TileGridLayout tileLayout() const { return m_layout; }
    void setCellFactory(CellFactory factory) { m_factory = std::move(factory); }

    // Throws the tiles away and makes `count` new ones.
    void reloadData(int count);
    int count() const { return int(m_cells.size()); }
    QWidget *cellAt(int index) const;
    // The tile's frame in the grid's content.
    QRectF frameAt(int index) const;

Q_SIGNALS:
    void didSelectItem(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    int indexAt(const QPoint &contentPos) const;

    TileGridLayout m_layout;
    CellFactory m_factory;
    QWidget *m_content;
    QList<QPointer<QWidget>> m_cells;
    int m_pressed = -1;
    QPoint m_pressAt;
};
