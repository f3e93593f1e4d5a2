/*
 * Wires the teaching-research list screen to its flat-list base class with its title and category.
 */
#include "library/ui/TeachingResearchViewController.h"

#include "library/LibraryApi.h"

// Passes the title "Orvina" and the category constant to the base class, which does all the work.
TeachingResearchViewController::TeachingResearchViewController(QWidget *parent)
    : LibFlatListViewController(QStringLiteral("Orvina"), LibraryApi::kTeachingResearch, parent)
{}
