#pragma once
#include <QListView>
#include <QPointer>

// The kit's list view: a plain list of rows with a footer view laid right
// under the last row (like a phone's table footer).
class ImTableView : public QListView
{
    Q_OBJECT
public:
    explicit ImTableView(QWidget *parent = nullptr);

    // Takes the view; an empty view just ends the list.
    void setTableFooterView(QWidget *footer);
    QWidget *tableFooterView() const { return m_footer; }

    // Taps on rows, for tests and screens: the row's centre in the viewport.
    QPoint rowCenter(int row) const;

    // Its rows are followed by their keys (kRowKeyRole): a
    // change of the model that puts another item where one was on screen
    // counts as come in for presses on the list.
    void setModel(QAbstractItemModel *model) override;

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeFooter();
    QPointer<QWidget> m_footer;
};
