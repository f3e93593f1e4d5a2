#pragma once
#include "platform/im/ImTypes.h"
#include "platform/ui/BaseViewController.h"

class ImConversationListModel;
class ImTableView;
class QLabel;

// The kit's conversation-list screen: the signed-in user's conversations of
// the displayed types, the latest first, with name and portrait from the
// kit's user records, the latest message, its time and the unread count.
// A tap on a row calls onSelectedTableRow; what happens then is the
// subclass's choice.
//
// viewDidLoad is the kit's loading step (it builds the list), viewWillAppear
// its appearing step (it reads the conversations again), viewWillDisappear
// its disappearing step (it clears the row highlight). Subclasses set their
// title before the loading step.
class ImConversationListView : public BaseViewController
{
    Q_OBJECT
public:
    explicit ImConversationListView(QWidget *parent = nullptr);
    ~ImConversationListView() override;

    void setDisplayConversationTypes(const QList<int> &types);
    QList<int> displayConversationTypes() const;
    ImTableView *conversationListTableView() const { return m_table; }
    ImConversationListModel *conversationListModel() const { return m_model; }
    QLabel *emptyConversationView() const { return m_empty; }

    // The row-selection hook: the tapped conversation, its title as the list
    // shows it and its row.
    virtual void onSelectedTableRow(const ImConversation &conversation, const QString &title, int row) {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateEmptyView();

    ImConversationListModel *m_model;
    ImTableView *m_table = nullptr;
    QLabel *m_empty = nullptr;
};
