#pragma once
#include "platform/ui/AlertView.h"
#include "platform/ui/ImConversationView.h"

// One conversation with parents: the kit's conversation screen with the
// app's back button, no location item on the plug-in board, the plain input
// bar (voice switch, text, emoji button), and the emoji button opening the
// plug-in board. At every appearance it checks whether the account was
// signed in elsewhere.
class ConversationViewController : public ImConversationView, public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit ConversationViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void emojiButtonClicked() override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    void BackToPre();
};
