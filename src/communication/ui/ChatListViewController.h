#pragma once
#include "communication/ui/TableViewController.h"
#include "communication/ui/TalkerDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImConversationListView.h"

#include <QPointer>

class ModifyMode;

// "家校联系": the teacher's private and discussion conversations. A tap
// opens the conversation (titled with the child's name when the partner is
// a child of the selected class); the right bar button opens the partner
// picker. At every appearance it checks whether the account was signed in
// elsewhere.
class ChatListViewController : public ImConversationListView, public TalkerDelegate, public AlertViewDelegate
{
    Q_OBJECT
public:
    explicit ChatListViewController(QWidget *parent = nullptr);
    ~ChatListViewController() override;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void onSelectedTableRow(const ImConversation &conversation, const QString &title, int row) override;
    void viewWillAppear(bool animated) override;
    void rightBarButtonItemPressed();
    void Friends();
    void Talker(const QSharedPointer<StuMode> &stu) override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    void BackToPre();

    // The partner picker opened last.
    TableViewController *tablevc() const { return m_tablevc; }

private:
    void push(BaseViewController *controller);

    QPointer<TableViewController> m_tablevc;
    ModifyMode *shareModify = nullptr;
};
