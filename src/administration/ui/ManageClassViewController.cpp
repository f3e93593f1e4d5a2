#include "administration/ui/ManageClassViewController.h"

ManageClassViewController::ManageClassViewController(QWidget *parent) : BaseViewController(parent)
{}

void ManageClassViewController::InitMyClass(const QSharedPointer<ClassModel> &myClass)
{
    m_class = myClass;
}

void ManageClassViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("班级管理"));
}
