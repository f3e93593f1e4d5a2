#include "administration/ui/ManageClassViewController.h"

#include "administration/ui/AdministrationImages.h"
#include "administration/AdministrationUrls.h"
#include "administration/ClassUsers.h"
#include "administration/ui/MCCollectionViewCell.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "administration/ui/TileGridView.h"
#include "core/Helper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "session/ModifyMode.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

ManageClassViewController::ManageClassViewController(QWidget *parent) : BaseViewController(parent)
{
    AdministrationImages::registerImages();
}

ManageClassViewController::~ManageClassViewController() = default;

void ManageClassViewController::InitMyClass(const QSharedPointer<ClassModel> &myClass)
{
    m_class = myClass;
}

void ManageClassViewController::viewDidLoad()
{
    shareHelp = &Helper::shareHelper();
    shareMode = &ModifyMode::shareModify();
    navigationItem()->setTitle(QStringLiteral("班级管理"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(238, 238, 238));
    setPalette(pal);

    QPushButton *back = Common::GetButtonWithPic(QStringLiteral("NavBtn_back.png"));
    connect(back, &QPushButton::clicked, this, &ManageClassViewController::BackToMainPage);
    navigationItem()->setLeftBarButton(back);

    m_className = new QLabel(QStringLiteral("我的班级"), this);
    m_className->setObjectName(QStringLiteral("MCClassName"));
    m_className->setTextFormat(Qt::PlainText);
    m_className->setGeometry(10, 12, 100, 30);
    InitTableView();
}

void ManageClassViewController::InitTableView()
{
    const double W = width();
    m_grid = new TileGridView(this);
    m_grid->setObjectName(QStringLiteral("CollectionView"));
    m_grid->setGeometry(QRectF(0, 47, W, height() - 40).toRect());
    m_grid->setBackgroundColor(Qt::white);
    TileGridLayout layout;
    layout.itemSize = QSizeF(tileSide(W), tileSide(W));
    layout.insets = QMarginsF(5, 5, 0, 5);
    layout.minimumInteritemSpacing = 0;
    m_grid->setTileLayout(layout);
    m_grid->setCellFactory([this](int index) {
        auto *cell = new MCCollectionViewCell(m_grid->tileLayout().itemSize);
        if (index < m_stuArr.size() && m_stuArr.at(index))
            cell->setStudent(*m_stuArr.at(index));
        return cell;
    });
    connect(m_grid, &TileGridView::didSelectItem, this, &ManageClassViewController::didSelectItem);
    m_refresh = new RefreshControl(m_grid);
    connect(m_refresh, &RefreshControl::refreshStarted, this, &ManageClassViewController::RefreshPanel);
}

void ManageClassViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (!m_grid)
        return;
    const double W = width();
    m_grid->setGeometry(QRectF(0, 47, W, height() - 40).toRect());
    const QSizeF tile(tileSide(W), tileSide(W));
    if (m_grid->tileLayout().itemSize != tile) {
        TileGridLayout layout = m_grid->tileLayout();
        layout.itemSize = tile;
        m_grid->setTileLayout(layout);
        reloadGrid();
    }
}

void ManageClassViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_class)
        m_className->setText(m_class->className);
    ManageClassList();
}

void ManageClassViewController::RefreshPanel()
{
    ManageClassList();
}

void ManageClassViewController::ManageClassList()
{
    const QUrl url = AdministrationUrls::manageClassUsers(m_class ? m_class->classId.text() : QString());
    ReplyHandler::showStatus(QStringLiteral("请求数据中"));
    QPointer<ManageClassViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            if (!self)
                return;
            ReplyHandler::dismissStatus();
            self->endRefreshing();
            if (body.isEmpty())
                return;
            const auto reply = Reply::textJson(body, op->contentType());
            if (ReplyHandler::check(reply) == ReplyHandler::Outcome::SignedInElsewhere)
                return;
            // Any other code still rebuilds the grid from what the reply holds.
            self->m_stuArr = ClassUsers::fromReply(Reply::object(reply));
            self->reloadGrid();
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            ReplyHandler::showTransportFailure(error);
            if (self)
                self->endRefreshing();
        })
        ->start();
}

void ManageClassViewController::reloadGrid()
{
    m_grid->reloadData(int(m_stuArr.size()));
}

void ManageClassViewController::endRefreshing()
{
    m_refresh->endRefreshing();
}

void ManageClassViewController::didSelectItem(int index)
{
    if (index < 0 || index >= m_stuArr.size())
        return;
    auto *detail = new StuDetailInForViewController;
    detail->SetMode(m_stuArr.at(index), m_class ? m_class->classId.text() : QString());
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, false);
    else
        delete detail;
}

void ManageClassViewController::BackToMainPage()
{
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(false);
}
