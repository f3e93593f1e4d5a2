#pragma once
#include <QLabel>

// A one-line label whose text shrinks (down to 6 pixels) until it fits the
// label's width; its font gives the largest size.
class FitWidthLabel : public QLabel
{
    Q_OBJECT
public:
    explicit FitWidthLabel(QWidget *parent = nullptr);

    // The pixel size the text is drawn at now.
    int fittedPixelSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
