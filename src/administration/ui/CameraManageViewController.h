#pragma once
#include "platform/ui/BaseViewController.h"

// The campus camera grid.
class CameraManageViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit CameraManageViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
