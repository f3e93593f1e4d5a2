#pragma once
#include "BaseViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>

class TabBarController;

// What one tab shows in the tab bar: a title and a picture, with another
// picture while it is selected. Pictures are drawn in their own colours.
class TabBarItem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QImage selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const QImage &image);

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QImage m_image, m_selectedImage;
};

// The strip of tabs along the bottom of a tab bar screen. It paints a light
// default background; a child widget lowered beneath the tabs (a coloured
// strip) shows instead.
class TabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(QWidget *parent = nullptr);
    ~TabBar() override;

    static int barHeight() { return 49; }

    void setItems(const QList<TabBarItem *> &items);
    QList<TabBarItem *> items() const;
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // The tab's button (tests tap it), or null.
    QWidget *buttonAt(int index) const;

    // Title colours, normally and while selected.
    void setTitleColors(const QColor &normal, const QColor &selected);
    QColor titleColor() const { return m_normal; }
    QColor selectedTitleColor() const { return m_selectedColor; }
    // The colours of every tab bar, present and future.
    static void setAppearanceTitleColors(const QColor &normal, const QColor &selected);

Q_SIGNALS:
    void tabTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();

    QList<QPointer<TabBarItem>> m_items;
    QList<QWidget *> m_buttons;
    int m_selected = -1;
    QColor m_normal, m_selectedColor;
};

// A screen of tabs: the selected child screen fills the area above the tab
// bar. Pushed onto a navigation controller, it shows its own navigation
// item (title, left and right buttons) in the bar; its children belong to
// that navigation controller (they push onto it and present over it).
//
// The selected child gets its appear and disappear calls with this screen:
// when the screen appears or disappears (pushed, popped, a screen pushed
// above it popped again, a presentation over it), and on a tab switch while
// it is on screen (the old tab disappears, the new one appears). Children
// load when first selected.
class TabBarController : public BaseViewController
{
    Q_OBJECT
public:
    explicit TabBarController(QWidget *parent = nullptr);
    ~TabBarController() override;

    // Takes the screens, in tab order; the first becomes selected. Each
    // gets a tab item titled with its navigation title; change it through
    // tabBarItem().
    void setViewControllers(const QList<BaseViewController *> &controllers);
    QList<BaseViewController *> viewControllers() const;

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    BaseViewController *selectedViewController() const;
    void setSelectedViewController(BaseViewController *controller);

    TabBar *tabBar() const { return m_tabBar; }
    TabBarItem *tabBarItem(int index) const;
    TabBarItem *tabBarItem(BaseViewController *controller) const;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

Q_SIGNALS:
    void selectionChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutContents();

    QWidget *m_content; // holds the tab screens; only the selected one shows
    TabBar *m_tabBar;
    QList<QPointer<BaseViewController>> m_controllers;
    QList<TabBarItem *> m_items;
    int m_selected = -1;
};
