#include "communication/ui/WXViewController.h"

WXViewController::WXViewController(QWidget *parent) : BaseViewController(parent)
{}

void WXViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("班级圈"));
}
