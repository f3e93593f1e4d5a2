#pragma once

// Told when the tappable navigation title is tapped.
class TitleButtonViewDelegate
{
public:
    virtual ~TitleButtonViewDelegate() = default;
    virtual void showview() = 0;
};
