#pragma once
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

// The frame of the class pop-ups: a dimmed layer ("dimmingControl") over the
// whole view, and on it the panel ("panel") at (0.1 W, 0.19 H, 0.82 W, 0.6 H)
// showing the "Bg_pop.png" picture under a white centred heading and a
// borderless, transparent table without headers, grid or selection. The
// subclass names and places the heading and the table, fills the table and
// decides what taps on the dimmed layer and on the rows do.
class PopupPanelView : public QWidget
{
    Q_OBJECT
public:
    ~PopupPanelView() override;

    // The panel's frame in the view.
    QRectF cframe() const { return m_cframe; }
    QPushButton *dimmingControl() const { return m_control; }
    QWidget *panel() const { return m_panel; }
    // The height of a row and of the heading band.
    double rowHeight() const { return 0.12 * m_cframe.height(); }

protected:
    // `geometry` is the view's; `dimming` the style-sheet colour of the
    // dimmed layer; `heading` the heading's text.
    PopupPanelView(const QRect &geometry, const QString &dimming, const QString &heading, QWidget *parent);

    QLabel *heading() const { return m_heading; }
    QTableWidget *table() const { return m_table; }

    // A row's check mark for a table cell: the 14 x 14 tick or empty box
    // centred, "check" with the property "checked"; taps go through it.
    static QLabel *checkMark(bool checked);
    // Rounds the panel's corners with `radius`.
    void roundPanel(double radius);
    // Closes: the view, veil and panel together, shrinks about its centre to
    // a tenth of its size in `ms` (scaled by Dispatch's delay scale) while
    // taking no taps, then removes itself. Once only.
    void shrinkAway(int ms);
    bool isShrinking() const { return m_shrinking; }

    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_cframe;
    QPushButton *m_control;
    QWidget *m_panel;
    QTableWidget *m_table;
    QLabel *m_heading = nullptr;
    bool m_shrinking = false;
    QPixmap m_snapshot; // what the view looked like when it began closing
    double m_scale = 1;
};
