#pragma once
#include <QListView>

class StudentTileDelegate;

// The hub's grid of children: tiles of a fixed size in lines from left to
// right, the space of a line shared out between its tiles, 5 points inside
// every edge and 10 points between lines. Scrolls vertically and always
// bounces (a pull past the top refreshes).
class StudentGridView : public QListView
{
    Q_OBJECT
public:
    // Tiles of `tileSize`.
    StudentGridView(const QSize &tileSize, QWidget *parent = nullptr);

    StudentTileDelegate *tileDelegate() const { return m_delegate; }
    // The tile of a child, in the viewport's coordinates.
    QRect tileRect(int row) const;

    // Its tiles are followed by their keys (kRowKeyRole): a
    // change of the model that puts another child where one was on screen
    // counts as come in for presses on the grid.
    void setModel(QAbstractItemModel *model) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateGrid();

    StudentTileDelegate *m_delegate;
};
