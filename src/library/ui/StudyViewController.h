#pragma once
#include "library/ui/CategoryBrowserViewController.h"

// The library's learn (宝贝学) tab, browsing its category tree.
// Its category tree is asked for every time it comes into view; its
// category bar comes to rest on whole pages of four buttons.
class StudyViewController : public CategoryBrowserViewController
{
    Q_OBJECT
public:
    explicit StudyViewController(QWidget *parent = nullptr);
};
