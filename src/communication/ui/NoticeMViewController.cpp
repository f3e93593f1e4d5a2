#include "communication/ui/NoticeMViewController.h"

NoticeMViewController::NoticeMViewController(QWidget *parent) : BaseViewController(parent)
{}

void NoticeMViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("通知"));
}
