#pragma once
#include "platform/WeakDelegate.h"

#include <QWidget>

class QLabel;
class QPushButton;
class TitleButtonViewDelegate;

// The tappable navigation-bar title: a centred white text with a small down
// arrow right of it. A tap anywhere from the text's left edge to the arrow's
// right edge, over the whole height, tells the delegate.
class TitleButtonView : public QWidget
{
    Q_OBJECT
public:
    // `frame` is the view's geometry (the home screen gives the bar's size
    // at (0, 0)). The delegate is held without ownership; once a delegate
    // that is a QObject is gone it is no longer called.
    TitleButtonView(const QRect &frame, TitleButtonViewDelegate *delegate, QWidget *parent = nullptr);
    ~TitleButtonView() override;

    // Shows the text and fits the title and the arrow around it.
    void Title(const QString &text);
    // A tap: flips the selected state and calls the delegate's showview.
    void ShowView();

    TitleButtonViewDelegate *delegate() const;
    void setDelegate(TitleButtonViewDelegate *delegate);

    QString text() const;
    bool isSelected() const { return m_selected; }
    // The parts, for layout checks.
    QPushButton *titleButton() const { return m_title; }
    QLabel *titleText() const { return m_titleText; }
    QLabel *arrow() const { return m_down; }
    QPushButton *tapArea() const { return m_btn; }

    // The title's font: bold, 18 points (24 on a pad).
    static QFont titleFont();

private:
    QPushButton *m_title;
    QLabel *m_titleText;
    QLabel *m_down;
    QPushButton *m_btn;
    WeakDelegate<TitleButtonViewDelegate> m_delegate;
    bool m_selected = false;
};
