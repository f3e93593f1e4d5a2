#pragma once
#include <QAbstractButton>
#include <QPointer>

class TabBarItem;

// One tab of a TabBar: the item's picture (the selected picture while the
// tab is selected) above its title, on a clear background.
class TabBarButton : public QAbstractButton
{
    Q_OBJECT
public:
    TabBarButton(TabBarItem *item, QWidget *parent);

    TabBarItem *item() const { return m_item; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setTitleColors(const QColor &normal, const QColor &selected);
    // The colour the title is drawn in now.
    QColor currentTitleColor() const { return m_selected ? m_selectedColor : m_normal; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TabBarItem> m_item;
    bool m_selected = false;
    QColor m_normal, m_selectedColor;
};
