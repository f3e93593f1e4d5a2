#pragma once
#include "communication/ClassCircleFeed.h"
#include "communication/ClassCirclePostActions.h"
#include "communication/ui/ClassCircleCellDelegate.h"
#include "communication/ui/InputDelegate.h"
#include "communication/ui/MessageTypeView.h"
#include "communication/ui/ReusableTableView.h"
#include "core/RequestOperation.h"
#include "core/ui/TitleButtonViewDelegate.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/RefreshControl.h"

#include <QPointer>
#include <functional>

class ClassCircleTableViewCell;
class Helper;
class ModifyMode;
class TitleButtonView;
class WFPopView;
class YMReplyInputView;
class YMShowImageView;

// The class circle ("班级圈") of the class chosen on the home screen: the
// class's posts in the order the server sends them, page 0 again on every
// appearance and on a pull at the top, the next page on a pull at the end,
// filtered by type through the title ("班级圈(全部)" …). Each row is drawn
// from a layout model built once per page; row heights are the models'
// stored heights.
//
// From a row the teacher favours a post or cancels her favour, comments on
// it, deletes her own post, and deletes any comment under her post or her
// own comment anywhere; each action changes the post at once and sends its
// request without waiting. The pop-over, a delete sheet and the comment bar
// keep the post (and comment) they were opened for, not its row number, so a
// page that arrives meanwhile cannot redirect the action to another post.
//
// A page that puts other posts where hers were (page 0 with a new post on
// top, say) is laid out once her finger is off the list; until then the rows
// stay, and a tap reaches the post it lands on. Once laid out, the rows take
// no press for the double-click interval (each row is known by its post's
// id), and an open pop-over moves along with its post. Posts that only join
// below are laid out at once.
class WXViewController : public BaseViewController,
                         public TitleButtonViewDelegate,
                         public MessageTypeDelegate,
                         public ReusableTableViewDataSource,
                         public ClassCircleCellDelegate,
                         public RefreshControlDelegate,
                         public InputDelegate,
                         public ActionSheetDelegate
{
    Q_OBJECT
public:
    explicit WXViewController(QWidget *parent = nullptr);
    ~WXViewController() override;

    static const QString &cellIdentifier();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The title: opens the type chooser.
    void showview() override;
    void ChoseMessageType(const QString &type) override;
    // The right bar button.
    void AddMessageView();
    // The left bar button: back to the home screen.
    void BackToMainPage();

    // Page 0 afresh, and the next page.
    void PullDown();
    void PullUp();
    // The header's and the footer's pulls, and the end of either.
    void refreshViewBeginRefreshing(RefreshControl *control) override;
    void refreshViewEndRefreshing(RefreshControl *control) override;

    // The list.
    int numberOfRows(ReusableTableView *table) override;
    double heightForRow(ReusableTableView *table, int row) override;
    QWidget *cellForRow(ReusableTableView *table, int row) override;
    // A row's item: its post's id.
    QString keyForRow(ReusableTableView *table, int row) override;

    // The rows' actions.
    void replyAction(YMButton *sender) override;
    void changeFoldState(const QSharedPointer<YMTextData> &data, int row) override;
    void showImageViewWithImageViews(const QStringList &urls, int tag) override;
    void clickRichText(int row, int replyIndex) override;
    void longClickRichText(int row, int replyIndex) override;
    void DeleteMyMessage(int row) override;

    // The pop-over (made on first use) and its two buttons.
    WFPopView *operationView();
    void addLike();
    void replyMessage();
    // The list moved: the pop-over closes.
    void scrollViewDidScroll();
    // The comment bar.
    void YMReplyInputWithReply(const QString &reply, int appendTag) override;
    void destorySelf() override;
    // A delete sheet was answered.
    void actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex) override;

    // What the screen holds and shows.
    const ClassCircleFeed &feed() const { return m_feed; }
    ClassCircleFeed &feed() { return m_feed; }
    const YMTextDataList &tableDataSource() const { return m_tableDataSource; }
    ReusableTableView *CCMainTable() const { return m_table; }
    RefreshControl *CCRefreshHeader() const { return m_header; }
    RefreshControl *CCRefreshFooter() const { return m_footer; }
    TitleButtonView *titleView() const { return m_titleView; }
    MessageTypeView *typeChooser() const { return m_typeChooser; }
    // Row widgets made so far (the others are reused).
    int cellsMade() const { return m_cellsMade; }
    int selectedIndexPath() const { return m_selectedIndexPath; }
    int replyIndex() const { return m_replyIndex; }
    YMReplyInputView *replyView() const;
    YMShowImageView *imageView() const;
    QWidget *imageBackdrop() const { return m_imageBackdrop; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void RequestClassCircleDataWithPage(const ClassCircleFeed::Request &request);
    void handleAnswer(const ClassCircleFeed::Request &request, const QByteArray &body, const QByteArray &contentType);
    void applyPage(const ClassCircleFeed::Request &request, const ClassCircleFeed::Page &page);
    // Whether the posts loaded now only add rows after those built.
    bool onlyAddsRowsBelow() const;
    // The rows show the posts loaded now.
    void showLoadedPosts();
    // The pop-over follows its post to where the rows now show it.
    void keepPopOverWithItsPost();
    void endRefreshing(const ClassCircleFeed::Request &request);
    void loadTextData();
    // Lays out the next slice of new posts and shows the rows built so far;
    // asks for another slice on the next turn while posts are left. `more`:
    // a later slice of the same rows; `relayOut`: rows built already have
    // changed, and every row is shown afresh.
    void buildRowSlice(bool more, bool relayOut = false);
    // Sends one of the actions' requests. A refusal (any code but "0", or
    // no JSON) runs `undo`, so the row shows what the server holds, and
    // tells her; success hands the answer to `done`.
    void sendAction(const QUrl &url, const std::function<void()> &undo,
                    const std::function<void(const QJsonValue &)> &done = {});
    void deletePost(const CirclePostRef &target);
    void deleteComment(const CirclePostRef &target);
    // A tap that opens something over the feed ends the typing of an open
    // comment bar; the bar stays with its text.
    void endCommentTyping();

    ClassCircleFeed m_feed;
    // The posts the rows are built from: those loaded when the list last
    // took them (a page waits for her finger to be off the list).
    WFMessageBodyList m_rowPosts;
    YMTextDataList m_tableDataSource;
    ModifyMode *shareModify = nullptr;
    Helper *shareHelp = nullptr;
    TitleButtonView *m_titleView = nullptr;
    ReusableTableView *m_table = nullptr;
    RefreshControl *m_header = nullptr;
    RefreshControl *m_footer = nullptr;
    QPointer<MessageTypeView> m_typeChooser;
    int m_cellsMade = 0;
    bool m_rowSliceDue = false;

    QPointer<WFPopView> m_operationView;
    int m_selectedIndexPath = -1;
    CirclePostRef m_popTarget; // the post the pop-over was opened for
    QPointer<YMReplyInputView> m_replyView;
    CirclePostRef m_replyTarget; // the post the bar comments on
    int m_replyIndex = -1;
    QPointer<YMShowImageView> m_imageView;
    QPointer<QWidget> m_imageBackdrop;
};
