#include "library/ui/MyFavorViewController.h"

#include "library/SaveTreasuryMode.h"
#include "platform/ui/TableView.h"

#include <QScopedValueRollback>

MyFavorViewController::MyFavorViewController(QWidget *parent)
    : LibMineListViewController(QStringLiteral("我的收藏"), parent)
{}

const TCateLibList &MyFavorViewController::storeList() const
{
    return SaveTreasuryMode::shareSaveTreasury().Favor();
}

void MyFavorViewController::followStore()
{
    connect(shareSaveTreasury, &SaveTreasuryMode::favorChanged, this, &MyFavorViewController::favorChanged);
}

void MyFavorViewController::favorChanged()
{
    // A refill shows once her finger is off the list; an unfavour from this
    // list keeps the rows.
    if (!m_unfavouring)
        whenStill([this] { GetArr(); });
}

bool MyFavorViewController::isHeld(const TCateLibMode &item) const
{
    for (const auto &entry : storeList())
        if (entry && SaveTreasuryMode::sameLibId(entry->libId, item.libId))
            return true;
    return false;
}

void MyFavorViewController::CollectionLib(int row, bool favour)
{
    const QSharedPointer<TCateLibMode> item = itemAt(row);
    if (!item)
        return;
    if (!isHeld(*item)) {
        // Unfavoured here already (the second tap of a double tap, say):
        // the row goes back to its empty heart and nothing is sent.
        TBTableView()->reloadData();
        return;
    }
    if (favour) {
        // A favourite the server listed as not favoured, tapped: it is in
        // the list already, so it only gets its mark and the server is told.
        item->isFavoured = QStringLiteral("1");
        shareSaveTreasury->tellServer(item, true);
    } else {
        // The store drops every entry of the item; here every row of it
        // shows the empty heart.
        for (const auto &shown : BLShowLibArr())
            if (shown && SaveTreasuryMode::sameLibId(shown->libId, item->libId))
                shown->isFavoured = QStringLiteral("0");
        const QScopedValueRollback own(m_unfavouring, true);
        shareSaveTreasury->SaveFavor(item, false);
    }
    TBTableView()->reloadData();
}
