#pragma once
#include <QPushButton>

// A row's comment button: it carries the row it belongs to.
class YMButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    int appendIndexPath() const { return m_row; }
    void setAppendIndexPath(int row) { m_row = row; }

private:
    int m_row = -1;
};
