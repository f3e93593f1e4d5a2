/*
 * The look tab: a category browser for LibraryApi::kLook, titled 宝贝看, with flags true, true,
 * false.
 */
#include "library/ui/LookViewController.h"

#include "library/LibraryApi.h"

LookViewController::LookViewController(QWidget *parent)
    : CategoryBrowserViewController({LibraryApi::kLook, QStringLiteral("宝贝看"), true, true, false}, parent)
{}
