/*
 * Shows a list taken from the store, whichever list the subclass's storeList names, and reads it
 * again whenever the subclass's followStore connection fires. The rows are filled before
 * InitTable, so the new table loads them at once.
 */
#include "library/ui/LibMineListViewController.h"

#include "core/ui/Common.h"
#include "library/SaveTreasuryMode.h"
#include "library/ui/LibraryImages.h"
#include "library/ui/TLibTableViewCell.h"
#include "platform/ui/NavigationController.h"

#include <QPushButton>

LibMineListViewController::LibMineListViewController(const QString &title, QWidget *parent)
    : LibItemListViewController(parent), m_title(title)
{}

void LibMineListViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    navigationItem()->setTitle(m_title);
    paintBackground(this);

    Common::SetBackButton(this, &LibMineListViewController::BackToPre);

    LibItemListViewController::viewDidLoad();
    GetArr();
    InitTable();
    // Following starts after the first read, which is made directly.
    followStore();
}

void LibMineListViewController::GetArr()
{
    LibTableViewWith(storeList());
}

void LibMineListViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void LibMineListViewController::fillCell(TLibTableViewCell *cell, TCateLibMode &item, int row)
{
    // The third argument is whether the store counts the item downloaded, not the row index the
    // base passes.
    cell->SetShowWithMode(std::as_const(item), QString::number(row), SaveTreasuryMode::isDownLoad(item));
}
