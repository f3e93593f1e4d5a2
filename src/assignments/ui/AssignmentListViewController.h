#pragma once
#include "platform/ui/BaseViewController.h"

// The selected class's assignment list.
class AssignmentListViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit AssignmentListViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
