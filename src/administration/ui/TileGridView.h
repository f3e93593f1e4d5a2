#pragma once
#include "administration/TileGridLayout.h"
#include "platform/ui/RowPlaces.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <functional>

// A vertically scrolling grid of equal tiles, laid out by a TileGridLayout
// over the view's width (the class management and attendance grids, the
// camera grid). The owner says how many tiles there are and makes each
// tile's widget; a tap (press and release on one tile, without a drag in
// between, such as a pull to refresh) reports its index.
//
// A reload that puts another tile's item where one was on screen (the
// owner names each tile's item, setKeyFactory) counts as come in for
// presses on the grid (InputGate::rowsMoved); changes that come by
// themselves go through whenStill, so that tiles keep their places under
// her finger.
class TileGridView : public QScrollArea
{
    Q_OBJECT
public:
    // Makes the widget of tile `index`, of the layout's item size.
    using CellFactory = std::function<QWidget *(int index)>;
    // Names the item of tile `index` (an id).
    using KeyFactory = std::function<QString(int index)>;

    explicit TileGridView(QWidget *parent = nullptr);
    ~TileGridView() override;

    void setTileLayout(const TileGridLayout &layout);
    // The colour behind the tiles.
    void setBackgroundColor(const QColor &color);
    TileGridLayout tileLayout() const { return m_layout; }
    void setCellFactory(CellFactory factory) { m_factory = std::move(factory); }
    void setKeyFactory(KeyFactory factory) { m_keyFactory = std::move(factory); }

    // Throws the tiles away and takes `count` new ones. Only the tiles in
    // view (and a screen's height around it) are made; the others are made
    // as they scroll into view or are asked for.
    void reloadData(int count);
    int count() const { return int(m_cells.size()); }
    // The tile's widget, made now when it was not yet.
    QWidget *cellAt(int index) const;
    // How many tile widgets exist at the moment.
    int madeCount() const;
    // The tile's frame in the grid's content.
    QRectF frameAt(int index) const;
    // Runs `change` (which changes the tiles and reloads) once her finger is
    // off the grid (InputGate::whenStill); dropped with `context`.
    void whenStill(const QObject *context, std::function<void()> change);
    // The items of the tiles in view and where they lie.
    RowPlaces rowPlaces() const;

Q_SIGNALS:
    void didSelectItem(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void makeCellsInView();
    QWidget *makeCell(int index) const;
    int indexAt(const QPoint &contentPos) const;

    TileGridLayout m_layout;
    CellFactory m_factory;
    KeyFactory m_keyFactory;
    mutable QList<QString> m_keys; // the items of the tiles made
    QWidget *m_content;
    mutable QList<QPointer<QWidget>> m_cells; // null: not made yet
    int m_pressed = -1;
    QPoint m_pressAt;
};
