#pragma once
#include <QWidget>

// The small pointer above a row's comment box: a light grey triangle
// pointing up on white, its base on the view's bottom edge, joining the box
// like the tail of a speech bubble.
class Canvas : public QWidget
{
    Q_OBJECT
public:
    explicit Canvas(const QRect &frame, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
