#include "library/ui/MyLibDownLoadViewController.h"

#include "library/SaveTreasuryMode.h"

MyLibDownLoadViewController::MyLibDownLoadViewController(QWidget *parent)
    : LibMineListViewController(QStringLiteral("我的缓存"), parent)
{}

const TCateLibList &MyLibDownLoadViewController::storeList() const
{
    return SaveTreasuryMode::shareSaveTreasury().DownLoadArr();
}

void MyLibDownLoadViewController::followStore()
{
    connect(shareSaveTreasury, &SaveTreasuryMode::downLoadChanged, this, &MyLibDownLoadViewController::GetArr);
}
