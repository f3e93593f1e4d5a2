#include "library/ui/ListeningViewController.h"

ListeningViewController::ListeningViewController(QWidget *parent) : BaseViewController(parent)
{
    navigationItem()->setTitle(QStringLiteral("宝贝听"));
}

void ListeningViewController::viewDidLoad()
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void ListeningViewController::SetAge(const QString &label)
{
    m_age = label;
}
