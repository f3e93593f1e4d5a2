#pragma once
#include "library/ui/LibMineListViewController.h"

// "我的收藏": the teacher's favourites. Its favour button unfavours the item.
// The row then stays where it was, with an empty heart, until the list is
// shown again: nothing moves under her finger, so a second tap lands on the
// row she aimed at, not on the one below. Such a row's heart takes no
// further tap; the Mine page's refill shows once her finger is off the
// list.
class MyFavorViewController : public LibMineListViewController
{
    Q_OBJECT
public:
    explicit MyFavorViewController(QWidget *parent = nullptr);

    void CollectionLib(int row, bool favour) override;

protected:
    const TCateLibList &storeList() const override;
    void followStore() override;

private:
    void favorChanged();
    bool isHeld(const TCateLibMode &item) const;

    bool m_unfavouring = false; // the store's change is this list's own unfavour
};
