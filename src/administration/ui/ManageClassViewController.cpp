/*
 * Shows one class's children as portrait tiles. Each viewWillAppear shows the class name and calls
 * ManageClassList, as does a pull through RefreshPanel. ManageClassList fetches the class's users,
 * parses them into children and hands their student ids to showTiles. The commit closure stores
 * the children in m_stuArr, and the grid's fill callback reads m_stuArr by tile index. A tile tap
 * pushes the detail page with that child and the managed class id.
 */
#include "administration/ui/ManageClassViewController.h"

#include "administration/AdministrationUrls.h"
#include "administration/ClassUsers.h"
#include "administration/ui/MCCollectionViewCell.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "core/Helper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

ManageClassViewController::ManageClassViewController(QWidget *parent) : ClassTilesViewController(parent)
{}

ManageClassViewController::~ManageClassViewController() = default;

void ManageClassViewController::InitMyClass(const QSharedPointer<ClassModel> &myClass)
{
    m_class = myClass;
}

void ManageClassViewController::viewDidLoad()
{
    shareHelp = &Helper::shareHelper();
    shareMode = &ModifyMode::shareModify();
    setUpPage(QStringLiteral("班级管理"));

    m_className = new QLabel(QStringLiteral("我的班级"), this);
    m_className->setObjectName(QStringLiteral("MCClassName"));
    m_className->setTextFormat(Qt::PlainText);
    m_className->setGeometry(10, 12, 100, 30);
    InitTableView();
}

void ManageClassViewController::InitTableView()
{
    InitGrid(
        47, 40, QMarginsF(5, 5, 0, 5), [this] { return new MCCollectionViewCell(tileSize()); },
        [this](QWidget *tile, int index) {
            // Indexes past m_stuArr, or with a null child, leave the tile as built.
            if (index < m_stuArr.size() && m_stuArr.at(index))
                static_cast<MCCollectionViewCell *>(tile)->setStudent(*m_stuArr.at(index));
        });
}

void ManageClassViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Without a class the label keeps "我的班级".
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
    // With no class the request still goes out, with an empty class id.
    const QUrl url = AdministrationUrls::manageClassUsers(m_class ? m_class->classId.text() : QString());
    ReplyHandler::showStatus(QStringLiteral("请求数据中"));
    // The reply can arrive after the screen is gone; each callback checks self before touching it.
    QPointer<ManageClassViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            if (!self)
                return;
            ReplyHandler::dismissStatus();
            self->endRefreshing();
            // An empty body ends the status and the refresh but leaves the grid as it was.
            if (body.isEmpty())
                return;
            const auto reply = Reply::textJson(body, op->contentType());
            // When the account is signed in elsewhere, the grid is left unchanged.
            if (ReplyHandler::check(reply) == ReplyHandler::Outcome::SignedInElsewhere)
                return;
            // Any other code still rebuilds the grid from what the reply holds.
            const StuModeList children = ClassUsers::fromReply(Reply::object(reply));
            // One key per child in reply order, empty for a null child, so tile i matches
            // m_stuArr[i].
            QStringList keys;
            for (const QSharedPointer<StuMode> &child : children)
                keys << (child ? child->studentId.text() : QString());
            // The commit returns false when the screen has gone, so nothing is stored.
            self->showTiles(keys, [self, children] {
                if (!self)
                    return false;
                self->m_stuArr = children;
                return true;
            });
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            // Failures are reported even when the screen is gone; only the refresh end needs it.
            ReplyHandler::showTransportFailure(error);
            if (self)
                self->endRefreshing();
        })
        ->start();
}

void ManageClassViewController::didSelectItem(int index)
{
    // Taps outside the current children do nothing.
    if (index < 0 || index >= m_stuArr.size())
        return;
    auto *detail = new StuDetailInForViewController;
    // The detail page gets the managed class's id, not the home screen's current class.
    detail->SetMode(m_stuArr.at(index), m_class ? m_class->classId.text() : QString());
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, false);
    else
        delete detail;
}
