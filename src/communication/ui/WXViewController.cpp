#include "communication/ui/WXViewController.h"

#include "communication/ui/ClassCircleTableViewCell.h"
#include "communication/ui/ReleaseNewTitleViewController.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/ui/Common.h"
#include "core/ui/TitleButtonView.h"
#include "platform/AppSettings.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"

#include <QLoggingCategory>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcCircle, "tc.communication.circle")

WXViewController::WXViewController(QWidget *parent) : BaseViewController(parent)
{}

WXViewController::~WXViewController() = default;

const QString &WXViewController::cellIdentifier()
{
    static const QString identifier = QStringLiteral("ILTableViewCell");
    return identifier;
}

void WXViewController::viewDidLoad()
{
    shareModify = &ModifyMode::shareModify();
    shareHelp = &Helper::shareHelper();
    navigationItem()->setTitle(QStringLiteral("班级圈"));

    const NavigationController *nav = navigationController();
    const int barWidth = nav ? nav->navigationBar()->width() : width();
    m_titleView = new TitleButtonView(QRect(0, 0, barWidth / 2, NavigationBar::barHeight()), this);
    m_titleView->Title(QStringLiteral("班级圈(%1)").arg(m_feed.classify));
    navigationItem()->setTitleView(m_titleView);

    QPushButton *back = Common::GetButtonWithPic(QStringLiteral("NavBtn_back.png"));
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &WXViewController::BackToMainPage);
    navigationItem()->setLeftBarButton(back);
    QPushButton *add = Common::GetButtonWithPic(QStringLiteral("NavBtn_new.png"));
    add->setObjectName(QStringLiteral("addButton"));
    connect(add, &QPushButton::clicked, this, &WXViewController::AddMessageView);
    navigationItem()->setRightBarButton(add);

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    // The view starts below the navigation bar, so the list needs no top offset.
    m_table = new ReusableTableView(this);
    m_table->setObjectName(QStringLiteral("CCMainTable"));
    m_table->setGeometry(0, 0, width(), height());
    m_table->setDataSource(this);
    m_header = new RefreshControl(m_table, RefreshControl::Edge::Top);
    m_header->setDelegate(this);
    m_footer = new RefreshControl(m_table, RefreshControl::Edge::Bottom);
    m_footer->setDelegate(this);
}

void WXViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (m_table)
        m_table->setGeometry(0, 0, width(), height());
}

void WXViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    PullDown();
}

void WXViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    ProgressHUD::dismiss();
}

void WXViewController::showview()
{
    auto *chooser = new MessageTypeView(rect(), this, ClassCircleFeed::typeLabels(), this);
    chooser->show();
    chooser->raise();
    m_typeChooser = chooser;
}

void WXViewController::ChoseMessageType(const QString &type)
{
    m_feed.chooseType(type);
    m_titleView->Title(QStringLiteral("班级圈(%1)").arg(m_feed.classify));
    PullDown();
}

void WXViewController::AddMessageView()
{
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new ReleaseNewTitleViewController, true);
}

void WXViewController::BackToMainPage()
{
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}

void WXViewController::PullDown()
{
    RequestClassCircleDataWithPage(m_feed.pullDown());
}

void WXViewController::PullUp()
{
    RequestClassCircleDataWithPage(m_feed.pullUp());
}

void WXViewController::refreshViewBeginRefreshing(RefreshControl *control)
{
    if (control == m_header)
        PullDown();
    else if (control == m_footer)
        PullUp();
}

void WXViewController::refreshViewEndRefreshing(RefreshControl *)
{
    m_table->reloadData();
}

void WXViewController::RequestClassCircleDataWithPage(const ClassCircleFeed::Request &request)
{
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("refreshClassSnsMessage"))
                         .text(QStringLiteral("classId"), shareModify->selectedClassId)
                         .text(QStringLiteral("messageType"), request.messageType)
                         .text(QStringLiteral("pageIndex"), request.page)
                         .text(QStringLiteral("existMessageIdList"), request.existPage)
                         .url();
    // The operation keeps this screen alive until it has answered.
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([this, request](RequestOperation *op, const QByteArray &body) {
            handleAnswer(request, body, op->contentType());
        })
        ->onFailure([this, request](RequestOperation *, const RequestError &error) {
            ReplyHandler::showTransportFailure(error);
            endRefreshing(request);
        })
        ->start();
}

void WXViewController::handleAnswer(const ClassCircleFeed::Request &request, const QByteArray &body,
                                    const QByteArray &contentType)
{
    // An answer without a body only ends the refreshing.
    if (!body.isEmpty()) {
        const ClassCircleFeed::Result result =
            m_feed.apply(request, Reply::textJson(body, contentType), shareHelp->userName.text());
        if (result.stale)
            qCInfo(lcCircle) << "dropped a class-circle page asked for before the last reload";
        if (result.signedInElsewhere)
            ReplyHandler::showSignedInElsewhere();
        if (result.rowsChanged)
            loadTextData();
    }
    endRefreshing(request);
}

void WXViewController::endRefreshing(const ClassCircleFeed::Request &request)
{
    if (request.page != QLatin1String("0"))
        m_footer->endRefreshing();
    else if (request.generation == m_feed.generation()) // a late page 0 leaves the header to the newer one
        m_header->endRefreshing();
}

void WXViewController::loadTextData()
{
    m_tableDataSource = ClassCircleFeed::buildRows(m_feed.contentDataSource, float(width()));
    m_table->reloadData();
}

int WXViewController::numberOfRows(ReusableTableView *)
{
    return int(m_tableDataSource.size());
}

double WXViewController::heightForRow(ReusableTableView *, int row)
{
    return ClassCircleFeed::rowHeight(*m_tableDataSource.at(row), AppSettings::instance().isPad());
}

QWidget *WXViewController::cellForRow(ReusableTableView *table, int row)
{
    const bool pad = AppSettings::instance().isPad();
    auto *cell = qobject_cast<ClassCircleTableViewCell *>(table->dequeueReusableCell(cellIdentifier()));
    if (!cell) {
        cell = pad ? ClassCircleTableViewCell::initForPad(cellIdentifier())
                   : new ClassCircleTableViewCell(cellIdentifier());
        ReusableTableView::setReuseIdentifier(cell, cellIdentifier());
        ++m_cellsMade;
    }
    cell->setDelegate(this);
    if (pad)
        cell->setYMForPadViewWith(m_tableDataSource.at(row), row);
    else
        cell->setYMViewWith(m_tableDataSource.at(row), row);
    return cell;
}

void WXViewController::changeFoldState(const QSharedPointer<YMTextData> &data, int row)
{
    if (row < 0 || row >= m_tableDataSource.size())
        return;
    m_tableDataSource[row] = data;
    m_table->reloadData();
}

// Liking, commenting, deleting and the picture browser start from these.
void WXViewController::replyAction(YMButton *)
{}
void WXViewController::showImageViewWithImageViews(const QStringList &, int)
{}
void WXViewController::clickRichText(int, int)
{}
void WXViewController::longClickRichText(int, int)
{}
void WXViewController::DeleteMyMessage(int)
{}
