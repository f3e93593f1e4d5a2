/*
 * Forwards loading to the base screen and, after the base's appearance work, calls paintBackground
 * on itself each time it appears.
 */
#include "core/ui/RootViewController.h"

RootViewController::RootViewController(QWidget *parent) : BaseViewController(parent)
{}

void RootViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
}

void RootViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    paintBackground(this);
}
