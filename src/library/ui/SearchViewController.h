#pragma once
#include "platform/ui/BaseViewController.h"

// The library's search screen, for now an empty page with a back button.
class SearchViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit SearchViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void BackToPre();
};
