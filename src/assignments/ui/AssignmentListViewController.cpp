#include "assignments/ui/AssignmentListViewController.h"

AssignmentListViewController::AssignmentListViewController(QWidget *parent) : BaseViewController(parent)
{}

void AssignmentListViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("我的任务"));
}
