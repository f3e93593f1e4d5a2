#pragma once
#include "platform/ui/BaseViewController.h"

// The notices screen.
class NoticeMViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit NoticeMViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
