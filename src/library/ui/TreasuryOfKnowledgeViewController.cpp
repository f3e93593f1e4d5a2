/*
 * Wires the parenting list screen to its flat-list base class with its title and category.
 */
#include "library/ui/TreasuryOfKnowledgeViewController.h"

#include "library/LibraryApi.h"

// Passes the title "育儿经" and the category constant to the base class, which does all the work.
TreasuryOfKnowledgeViewController::TreasuryOfKnowledgeViewController(QWidget *parent)
    : LibFlatListViewController(QStringLiteral("育儿经"), LibraryApi::kParenting, parent)
{}
