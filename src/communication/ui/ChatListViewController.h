#pragma once
#include "platform/ui/BaseViewController.h"

// The chat conversation list.
class ChatListViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ChatListViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
};
