#pragma once
#include "library/TreasuryMode.h"
#include "platform/ui/RowPlaces.h"

#include <QScrollArea>
#include <QTimer>

class QPushButton;

// The second-level category bar of a category browser: one button per
// category, a quarter of the bar wide, scrolling sideways. The selected one
// shows a red strip under its label. With paging the bar comes to rest only
// at whole bar widths (four buttons).
//
// Each button is named by its category's id: a rebuild that puts another
// category where one was in view (a new tree, the bar sent back to its
// left end) holds her next press on the bar for a moment
// (InputGate::rowsMoved).
class CategoryBarView : public QScrollArea
{
    Q_OBJECT
public:
    explicit CategoryBarView(QWidget *parent = nullptr);

    void setPaging(bool paging) { m_paging = paging; }
    bool isPaging() const { return m_paging; }
    // The labels' size in the screen's points (pixels); a name too long for
    // its label is drawn smaller.
    void setLabelPointSize(int size) { m_pointSize = size; }

    // Builds the buttons for `entries` (their names and selected marks) in
    // a bar of `buttonSize` buttons whose label is `labelHeight` high. The
    // bar starts at its left end unless `keepOffset`.
    void setEntries(const TreasuryModeList &entries, const QSize &buttonSize, int labelHeight, bool keepOffset);
    QList<QPushButton *> buttons() const { return m_buttons; }
    int contentOffset() const;
    // The categories in view and where their buttons lie in it.
    RowPlaces rowPlaces() const;

Q_SIGNALS:
    // The button of `entry` was tapped.
    void tapped(const QSharedPointer<TreasuryMode> &entry);

private:
    void settle();

    QWidget *m_content;
    QList<QPushButton *> m_buttons;
    QStringList m_keys; // of m_buttons, by index
    bool m_paging = false;
    int m_pointSize = 18;
    QTimer m_settle;
    int m_rest = 0; // where it last came to rest
};
