#pragma once
#include "library/ui/LibFlatListViewController.h"

// The parenting list "育儿经" (top-level category "4").
class TreasuryOfKnowledgeViewController : public LibFlatListViewController
{
    Q_OBJECT
public:
    explicit TreasuryOfKnowledgeViewController(QWidget *parent = nullptr);
};
