#include "library/ui/TreasuryViewController.h"

TreasuryViewController::TreasuryViewController(QWidget *parent) : BaseViewController(parent)
{}

void TreasuryViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("宝库"));
}
