#include "administration/ui/AttendanceViewController.h"

AttendanceViewController::AttendanceViewController(QWidget *parent) : BaseViewController(parent)
{}

void AttendanceViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("到园记录"));
}
