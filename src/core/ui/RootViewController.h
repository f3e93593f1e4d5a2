#pragma once
#include "platform/ui/BaseViewController.h"

// A base screen whose background turns white on every appearance, also over
// a background its subclass set while loading. Subclasses call through.
class RootViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit RootViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
