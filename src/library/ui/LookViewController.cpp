#include "library/ui/LookViewController.h"

LookViewController::LookViewController(QWidget *parent) : BaseViewController(parent)
{
    navigationItem()->setTitle(QStringLiteral("宝贝看"));
}

void LookViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void LookViewController::SetAge(const QString &label)
{
    m_age = label;
}
