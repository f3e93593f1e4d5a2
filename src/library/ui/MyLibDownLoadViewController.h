#pragma once
#include "library/ui/LibMineListViewController.h"

// "我的缓存": the teacher's downloads as the server lists them (changed since
// by downloads started elsewhere). A download from here adds no row and is
// not refused while another of the same item runs.
class MyLibDownLoadViewController : public LibMineListViewController
{
    Q_OBJECT
public:
    explicit MyLibDownLoadViewController(QWidget *parent = nullptr);

protected:
    const TCateLibList &storeList() const override;
    void followStore() override;
    bool refusesSecondDownload() const override { return false; }
    bool addsToDownloads() const override { return false; }
};
