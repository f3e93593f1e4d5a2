#include "library/ui/SearchViewController.h"

#include "core/ui/Common.h"
#include "platform/ui/NavigationController.h"

#include <QPushButton>

SearchViewController::SearchViewController(QWidget *parent) : BaseViewController(parent)
{}

void SearchViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("搜索"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QPushButton *back = Common::GetButtonWithPic(QStringLiteral("NavBtn_back.png"));
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &SearchViewController::BackToPre);
    navigationItem()->setLeftBarButton(back);
}

void SearchViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
