#pragma once
#include "library/ui/CategoryBrowserViewController.h"

// The library's look (宝贝看) tab, browsing its category tree.
// Its category tree is asked for every time it comes into view, so it
// starts again at its first category.
class LookViewController : public CategoryBrowserViewController
{
    Q_OBJECT
public:
    explicit LookViewController(QWidget *parent = nullptr);
};
