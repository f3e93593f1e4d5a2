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
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}
