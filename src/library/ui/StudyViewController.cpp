/*
 * Sets up the learn tab by handing CategoryBrowserViewController its fixed configuration.
 */
#include "library/ui/StudyViewController.h"

#include "library/LibraryApi.h"

StudyViewController::StudyViewController(QWidget *parent)
    : CategoryBrowserViewController({LibraryApi::kLearn, QStringLiteral("宝贝学"), true, true, true}, parent)
{}
