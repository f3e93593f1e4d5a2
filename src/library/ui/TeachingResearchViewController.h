#pragma once
#include "library/ui/LibFlatListViewController.h"

// The teaching-research list "Orvina" (top-level category "5").
class TeachingResearchViewController : public LibFlatListViewController
{
    Q_OBJECT
public:
    explicit TeachingResearchViewController(QWidget *parent = nullptr);
};
