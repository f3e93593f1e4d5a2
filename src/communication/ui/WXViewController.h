#pragma once
#include "platform/ui/BaseViewController.h"

// The class-circle screen of the selected class.
class WXViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit WXViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
