#pragma once
#include "library/ui/CategoryBrowserViewController.h"

// The library's listen (宝贝听) tab, browsing its category tree.
// Its category tree is asked for once, when its view loads, so it keeps the
// teacher's category while the library stays open; its bar labels keep the
// phone size on a pad.
class ListeningViewController : public CategoryBrowserViewController
{
    Q_OBJECT
public:
    explicit ListeningViewController(QWidget *parent = nullptr);
};
