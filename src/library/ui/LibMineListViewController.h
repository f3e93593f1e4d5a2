#pragma once
#include "library/ui/LibItemListViewController.h"

// Base of the favourites and downloads lists: their rows are the store's
// list itself, read again whenever the store announces a change of it (a
// favour, an unfavour, a started download, the Mine page's refill), so an
// open list never shows rows the store no longer holds. A change that comes
// while she touches the list is read once her finger is off it (whenStill). A downloaded "html"
// opens from its local file; a download always runs, replacing any file.
class LibMineListViewController : public LibItemListViewController
{
    Q_OBJECT
public:
    void viewDidLoad() override;

    // The rows become the store's list.
    void GetArr();
    void BackToPre();

protected:
    LibMineListViewController(const QString &title, QWidget *parent);
    virtual const TCateLibList &storeList() const = 0;
    // Connects the store's change signal of this list to GetArr(), through
    // whenStill.
    virtual void followStore() = 0;

    void fillCell(TLibTableViewCell *cell, TCateLibMode &item, int row) override;
    bool opensHtmlFromFile() const override { return true; }
    bool opensFileAlreadyThere() const override { return false; }

private:
    QString m_title;
};
