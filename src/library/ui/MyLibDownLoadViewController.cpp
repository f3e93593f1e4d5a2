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
    // A refill, or a download elsewhere that failed, changes the rows once
    // her finger is off the list.
    connect(shareSaveTreasury, &SaveTreasuryMode::downLoadChanged, this, [this] { whenStill([this] { GetArr(); }); });
}
