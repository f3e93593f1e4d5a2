#pragma once
#include "communication/ClassCircleFeed.h"
#include "communication/ui/ClassCircleCellDelegate.h"
#include "communication/ui/MessageTypeView.h"
#include "communication/ui/ReusableTableView.h"
#include "core/RequestOperation.h"
#include "core/ui/TitleButtonViewDelegate.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/RefreshControl.h"

#include <QPointer>

class ClassCircleTableViewCell;
class Helper;
class ModifyMode;
class TitleButtonView;

// The class circle ("班级圈") of the class chosen on the home screen: the
// class's posts in the order the server sends them, page 0 again on every
// appearance and on a pull at the top, the next page on a pull at the end,
// filtered by type through the title ("班级圈(全部)" …). Each row is drawn
// from a layout model built once per page; row heights are the models'
// stored heights.
class WXViewController : public BaseViewController,
                         public TitleButtonViewDelegate,
                         public MessageTypeDelegate,
                         public ReusableTableViewDataSource,
                         public ClassCircleCellDelegate,
                         public RefreshControlDelegate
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

    // The rows' actions.
    void replyAction(YMButton *sender) override;
    void changeFoldState(const QSharedPointer<YMTextData> &data, int row) override;
    void showImageViewWithImageViews(const QStringList &urls, int tag) override;
    void clickRichText(int row, int replyIndex) override;
    void longClickRichText(int row, int replyIndex) override;
    void DeleteMyMessage(int row) override;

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void RequestClassCircleDataWithPage(const ClassCircleFeed::Request &request);
    void handleAnswer(const ClassCircleFeed::Request &request, const QByteArray &body, const QByteArray &contentType);
    void endRefreshing(const ClassCircleFeed::Request &request);
    void loadTextData();

    ClassCircleFeed m_feed;
    YMTextDataList m_tableDataSource;
    ModifyMode *shareModify = nullptr;
    Helper *shareHelp = nullptr;
    TitleButtonView *m_titleView = nullptr;
    ReusableTableView *m_table = nullptr;
    RefreshControl *m_header = nullptr;
    RefreshControl *m_footer = nullptr;
    QPointer<MessageTypeView> m_typeChooser;
    int m_cellsMade = 0;
};
