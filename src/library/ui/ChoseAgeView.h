#pragma once
#include "core/StuSelectedMode.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

#include <QList>

class ChoseAgeDelegate;
class QPushButton;
class QTableWidget;

// The age-group pop-up ("请选择"): the five age labels, each with a check
// mark. A tapped row becomes the only marked one and its label goes to the
// delegate, which hides the pop-up; a tap outside the panel tells the
// delegate too. The marks keep the last choice while the pop-up lives.
class ChoseAgeView : public PopupPanelView
{
    Q_OBJECT
public:
    // The pop-up covers `frame`'s size at the origin; the delegate is held
    // weakly.
    ChoseAgeView(const QRect &frame, ChoseAgeDelegate *delegate, QWidget *parent = nullptr);
    ~ChoseAgeView() override;

    // Fills the five rows, none marked.
    void InitDate();
    // A tap on a row / on the dimmed layer.
    void didSelectRow(int row);
    void HideView();

    QList<StuSelectedMode> CADataSource() const { return m_rows; }
    QTableWidget *CATableView() const { return table(); }

    // The age button the owners put into the navigation bar: a bordered
    // button showing `label`, sized from the bar's height. A tap toggles its
    // checked state, which the owner mirrors by showing or hiding the pop-up.
    static QPushButton *makeAgeButton(const QString &label, int barHeight, QWidget *parent = nullptr);
    static void setAgeButtonText(QPushButton *button, const QString &label);
    static QString ageButtonText(const QPushButton *button);

private:
    void reloadData();

    WeakDelegate<ChoseAgeDelegate> m_delegate;
    QList<StuSelectedMode> m_rows;
};
