#pragma once
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

class NavigationItem;
class QLabel;
class QPushButton;

// The bar of a navigation controller: the top screen's left button (or the
// default back button), its title text or title view centred, its right
// button; painted in the bar colour, with buttons and title in the tint.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationBar(QWidget *parent = nullptr);
    ~NavigationBar() override;

    static int barHeight() { return 44; }

    // Shows what `item` asks for. `canGoBack` when a screen lies beneath the
    // top one; `backTitle` is that screen's title.
    void setTopItem(NavigationItem *item, bool canGoBack, const QString &backTitle);
    NavigationItem *topItem() const { return m_item; }

    void setTintColor(const QColor &color);
    QColor tintColor() const { return m_tint; }
    void setBarTintColor(const QColor &color);
    QColor barTintColor() const { return m_barTint; }
    // Title text look; an invalid colour makes the title follow the tint.
    void setTitleTextAttributes(const QColor &color, const QFont &font);
    QColor titleColor() const { return m_titleColor.isValid() ? m_titleColor : m_tint; }
    QFont titleFont() const { return m_titleFont; }

    // The look of every bar, present and future.
    static void setAppearanceTintColor(const QColor &color);
    static void setAppearanceBarTintColor(const QColor &color);
    static void setAppearanceTitleTextAttributes(const QColor &color, const QFont &font);

    // What the bar shows now (tests and screens).
    QWidget *leftWidget() const;          // the item's (first) left button, or the back button when shown
    QList<QWidget *> leftWidgets() const; // the item's left buttons in order, or the back button
    QWidget *rightWidget() const;         // the item's right button, if any
    QWidget *titleWidget() const;         // the item's title view, or the title label
    QPushButton *backButton() const;      // the default back button when it is shown, else null
    QString titleText() const;

Q_SIGNALS:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refresh();
    void relayout();
    void applyTint();
    void take(QWidget *w);
    void giveBack(QWidget *w);

    QPointer<NavigationItem> m_item;
    QList<QWidget *> itemWidgets() const; // the item widgets now in the bar
    QList<QPointer<QWidget>> m_lefts;     // item widgets now in the bar
    QPointer<QWidget> m_right, m_titleView;
    QPointer<QObject> m_owner; // their owning screen
    bool m_relayingOut = false;
    QLabel *m_title;
    QPushButton *m_back;
    bool m_canGoBack = false;
    QString m_backTitle;
    QColor m_tint, m_barTint, m_titleColor;
    QFont m_titleFont;
};
