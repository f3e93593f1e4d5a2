/*
 * The listen tab: a category browser for LibraryApi::kListen, titled 宝贝听, with all three flags
 * false.
 */
#include "library/ui/ListeningViewController.h"

#include "library/LibraryApi.h"

ListeningViewController::ListeningViewController(QWidget *parent)
    : CategoryBrowserViewController({LibraryApi::kListen, QStringLiteral("宝贝听"), false, false, false}, parent)
{}
