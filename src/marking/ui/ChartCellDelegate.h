#pragma once
#include <QString>

class ChartCell;
class ChartCellFrame;

// What an answer bubble row tells its owner.
class ChartCellDelegate
{
public:
    virtual ~ChartCellDelegate() = default;
    virtual void chartCellTapContent(ChartCell *cell, const QString &content) = 0;
    virtual void deleteItme(const ChartCellFrame &frame) = 0;
};
