#pragma once
#include "platform/ui/BaseViewController.h"

// The resource library's first screen.
class TreasuryViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit TreasuryViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
