#include "library/ui/MyFavorViewController.h"

#include "library/SaveTreasuryMode.h"
#include "platform/ui/TableView.h"

MyFavorViewController::MyFavorViewController(QWidget *parent)
    : LibMineListViewController(QStringLiteral("我的收藏"), parent)
{}

const TCateLibList &MyFavorViewController::storeList() const
{
    return SaveTreasuryMode::shareSaveTreasury().Favor();
}

void MyFavorViewController::followStore()
{
    connect(shareSaveTreasury, &SaveTreasuryMode::favorChanged, this, &MyFavorViewController::GetArr);
}

void MyFavorViewController::CollectionLib(int row, bool favour)
{
    const QSharedPointer<TCateLibMode> item = itemAt(row);
    if (!item)
        return;
    if (!favour) {
        // Unfavoured: the store drops every entry of the item, and the list
        // follows the store.
        LibItemListViewController::CollectionLib(row, false);
        return;
    }
    // A favourite the server listed as not favoured, tapped: it is in the
    // list already, so it only gets its mark and the server is told.
    bool held = false;
    for (const auto &entry : storeList())
        held = held || (entry && SaveTreasuryMode::sameLibId(entry->libId, item->libId));
    item->isFavoured = QStringLiteral("1");
    if (held)
        shareSaveTreasury->tellServer(item, true);
    else
        shareSaveTreasury->SaveFavor(item, true);
    TBTableView()->reloadData();
}
