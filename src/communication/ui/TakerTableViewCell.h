#pragma once
#include "administration/StuMode.h"

#include <QWidget>

class QLabel;

// One row of the chat partner picker: the child's portrait and name.
class TakerTableViewCell : public QWidget
{
    Q_OBJECT
public:
    // The row's frame gives the layout: portrait (0.1h, 0.1h, 0.8h, 0.8h),
    // name (h, 0.1h, w - 1.1h, 0.8h).
    explicit TakerTableViewCell(const QRect &frame, QWidget *parent = nullptr);

    // Portrait from the child's address ("icon02.png" when there is none)
    // and the child's name.
    void ShowWithMode(const QSharedPointer<StuMode> &stu);

    QLabel *TaPicIconview = nullptr;
    QLabel *TaName = nullptr;
};
