#include "communication/ui/ChatListViewController.h"

ChatListViewController::ChatListViewController(QWidget *parent) : BaseViewController(parent)
{}

void ChatListViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("家校联系"));
}
