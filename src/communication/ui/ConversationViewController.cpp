/*
 * Adapts the kit's conversation screen. After the base setup it adds the back button, removes the
 * location plug-in and swaps the emoji button's icon. The emoji button then opens the plug-in
 * board, and each appearance runs the signed-in-elsewhere check.
 */
#include "communication/ui/ConversationViewController.h"

#include "communication/ui/ChatStatusCheck.h"
#include "core/ui/Common.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ImInputBar.h"
#include "platform/ui/ImKitIcons.h"
#include "platform/ui/ImPluginBoardView.h"
#include "platform/ui/NavigationController.h"

#include <QIcon>
#include <QPushButton>

ConversationViewController::ConversationViewController(QWidget *parent) : ImConversationView(parent)
{}

void ConversationViewController::viewDidLoad()
{
    ImConversationView::viewDidLoad();
    Common::SetBackButton(this, &ConversationViewController::BackToPre);
    pluginBoardView()->removeItemWithTag(PluginLocation);
    setInputBarType(0, 4);
    // The button at the right brings up the album and camera board, so it
    // shows the album's picture, not the emoji board's smiley.
    QPushButton *pictures = chatSessionInputBarControl()->emojiButton();
    pictures->setIcon(QIcon(ImKitIcons::icon(ImKitIcons::Icon::Album, pictures->iconSize().width())));
}

void ConversationViewController::viewWillAppear(bool)
{
    ChatStatusCheck::showAlertIfSignedInElsewhere(this);
}

void ConversationViewController::emojiButtonClicked()
{
    extensionButtonClicked();
}

void ConversationViewController::alertViewClickedButtonAtIndex(AlertView *, int buttonIndex)
{
    // Any button other than index 0 posts "Relogin" through the default notification center; index
    // 0 does nothing.
    if (buttonIndex != 0)
        NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
}

void ConversationViewController::BackToPre()
{
    // Without a navigation controller the back button does nothing.
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
