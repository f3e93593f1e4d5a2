#pragma once
#include "platform/ui/BaseViewController.h"

// The attendance screen of the selected class.
class AttendanceViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit AttendanceViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
