#include "library/ui/StudyViewController.h"

StudyViewController::StudyViewController(QWidget *parent) : BaseViewController(parent)
{
    navigationItem()->setTitle(QStringLiteral("宝贝学"));
}

void StudyViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void StudyViewController::SetAge(const QString &label)
{
    m_age = label;
}
