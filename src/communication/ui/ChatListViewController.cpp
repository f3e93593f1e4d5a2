/*
 * Runs the conversation list screen. viewDidLoad limits the list to private and discussion
 * conversations and installs the new-chat and back buttons, and each appearance runs the
 * signed-in-elsewhere check. A tapped row, or a partner chosen in the picker through Talker,
 * becomes a new ConversationViewController pushed on the navigation stack. The alert's answer is
 * turned into a Relogin notification.
 */
#include "communication/ui/ChatListViewController.h"

#include "communication/ui/ChatStatusCheck.h"
#include "communication/ui/ConversationViewController.h"
#include "communication/ui/TableViewController.h"
#include "core/ui/Common.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/ImTableView.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"

#include <QPushButton>

ChatListViewController::ChatListViewController(QWidget *parent) : ImConversationListView(parent)
{}

ChatListViewController::~ChatListViewController() = default;

void ChatListViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("家校联系"));
    ImConversationListView::viewDidLoad();
    setDisplayConversationTypes({ImConversationType::Private, ImConversationType::Discussion});

    QPushButton *add = Common::GetButtonWithPic(QStringLiteral("NavBtn_new.png"));
    add->setObjectName(QStringLiteral("newChatButton"));
    connect(add, &QPushButton::clicked, this, &ChatListViewController::rightBarButtonItemPressed);
    navigationItem()->setRightBarButton(add);

    Common::SetBackButton(this, &ChatListViewController::BackToPre);

    // Read by onSelectedTableRow for the class's children, so a row can only be resolved to a
    // child's name after the view has loaded.
    shareModify = &ModifyMode::shareModify();
    conversationListTableView()->setTableFooterView(new QWidget);
}

void ChatListViewController::viewWillDisappear(bool)
{
    // Nothing: the list keeps its state while a conversation is on top.
}

void ChatListViewController::onSelectedTableRow(const ImConversation &conversation, const QString &title, int)
{
    auto *chat = new ConversationViewController;
    chat->setConversationType(conversation.conversationType);
    chat->setTargetId(conversation.targetId);
    // The list's title is the fallback; if several children share the target id, the last one in
    // ChatArr wins.
    QString name = title;
    // A partner among the selected class's children goes by the child's name.
    for (const QSharedPointer<StuMode> &stu : std::as_const(shareModify->ChatArr))
        if (stu && stu->studentId.text() == conversation.targetId)
            name = stu->studentName;
    chat->setUserName(name);
    chat->navigationItem()->setTitle(name);
    push(chat);
}

void ChatListViewController::viewWillAppear(bool animated)
{
    ImConversationListView::viewWillAppear(animated);
    ChatStatusCheck::showAlertIfSignedInElsewhere(this);
}

void ChatListViewController::rightBarButtonItemPressed()
{
    Friends();
}

void ChatListViewController::Friends()
{
    // m_tablevc is a QPointer, so it turns null once a picker is destroyed; each press builds a
    // fresh picker rather than reusing one.
    m_tablevc = new TableViewController(this);
    push(m_tablevc);
}

void ChatListViewController::Talker(const QSharedPointer<StuMode> &stu)
{
    // A null partner from the picker opens nothing.
    if (!stu)
        return;
    auto *chat = new ConversationViewController;
    chat->setConversationType(ImConversationType::Private);
    chat->setTargetId(stu->studentId);
    chat->setUserName(stu->studentName);
    chat->navigationItem()->setTitle(stu->studentName);
    push(chat);
}

void ChatListViewController::alertViewClickedButtonAtIndex(AlertView *, int buttonIndex)
{
    // Index 0 closes the alert with no action; any other index asks the rest of the app to sign in
    // again.
    if (buttonIndex != 0)
        NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
}

void ChatListViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void ChatListViewController::push(BaseViewController *controller)
{
    // With no navigation controller the new screen would have no owner, so it is scheduled for
    // deletion instead of leaking.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(controller, true);
    else
        controller->deleteLater();
}
