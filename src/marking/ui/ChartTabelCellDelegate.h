#pragma once

class ChartTableViewCell;

// What a conversation cell tells the marking screen.
class ChartTabelCellDelegate
{
public:
    virtual ~ChartTabelCellDelegate() = default;
    // The bubble was tapped; `tag` is the bubble's tag (the entry's index).
    virtual void ItemContentCheck(ChartTableViewCell *cell, int tag) = 0;
    // A press on the cell has lasted a second (once per press).
    virtual void LongPress(ChartTableViewCell *cell) = 0;
};
