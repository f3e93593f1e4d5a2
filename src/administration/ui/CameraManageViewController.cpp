#include "administration/ui/CameraManageViewController.h"

CameraManageViewController::CameraManageViewController(QWidget *parent) : BaseViewController(parent)
{}

void CameraManageViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("看宝宝"));
}
