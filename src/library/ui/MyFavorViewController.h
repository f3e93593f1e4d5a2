#pragma once
#include "library/ui/LibMineListViewController.h"

// "我的收藏": the teacher's favourites. Its favour button unfavours the item,
// and the row goes.
class MyFavorViewController : public LibMineListViewController
{
    Q_OBJECT
public:
    explicit MyFavorViewController(QWidget *parent = nullptr);

    void CollectionLib(int row, bool favour) override;

protected:
    const TCateLibList &storeList() const override;
    void followStore() override;
};
