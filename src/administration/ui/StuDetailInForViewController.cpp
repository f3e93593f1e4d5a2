/*
 * Shows one child's detail screen. SetMode stores the child and class id before the push.
 * viewDidLoad builds the navigation bar's back and edit buttons and a web view covering the
 * screen. Every viewWillAppear reloads the server's page for that class and child, so edits made
 * on the edit screen show on return. The edit button pushes the edit screen for the same child.
 */
#include "administration/ui/StuDetailInForViewController.h"

#include "administration/ui/AdministrationImages.h"
#include "administration/AdministrationUrls.h"
#include "administration/ui/EditStuDetailViewController.h"
#include "core/ui/Common.h"
#include "core/ui/WebView.h"
#include "platform/ui/NavigationController.h"

#include <QPushButton>

StuDetailInForViewController::StuDetailInForViewController(QWidget *parent) : BaseViewController(parent)
{
    // The named images are registered here, before viewDidLoad asks for "But_Modify.png".
    AdministrationImages::registerImages();
}

StuDetailInForViewController::~StuDetailInForViewController() = default;

void StuDetailInForViewController::SetMode(const QSharedPointer<StuMode> &stu, const QString &classId)
{
    m_stu = stu;
    m_classId = classId;
}

void StuDetailInForViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("学生详情"));
    Common::SetBackButton(this, &StuDetailInForViewController::BackToPre);

    QPushButton *edit = Common::GetButtonWithPic(QStringLiteral("But_Modify.png"));
    edit->setObjectName(QStringLiteral("EditDetail"));
    edit->setGeometry(0, 0, 23, 19);
    connect(edit, &QPushButton::clicked, this, &StuDetailInForViewController::EditDetail);
    navigationItem()->setRightBarButton(edit);

    m_webView = new WebView(this);
    // The web view covers the whole screen; resizeEvent keeps it that way.
    m_webView->setGeometry(rect());
}

void StuDetailInForViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // A resize can come before viewDidLoad, when the web view does not exist yet.
    if (m_webView)
        m_webView->setGeometry(rect());
}

void StuDetailInForViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    LoadStuWeb();
}

void StuDetailInForViewController::LoadStuWeb()
{
    // LoadStuWeb may be called on its own, so the view is loaded first; m_webView is made in
    // viewDidLoad.
    loadViewIfNeeded();
    // A null child gives an empty student id in the address.
    m_webView->load(AdministrationUrls::studentDetailPage(m_classId, m_stu ? m_stu->studentId.text() : QString()));
}

void StuDetailInForViewController::EditDetail()
{
    auto *edit = new EditStuDetailViewController;
    edit->InitMode(m_stu);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(edit, false);
    else
        delete edit;
}

void StuDetailInForViewController::BackToPre()
{
    // Without a navigation controller the tap does nothing.
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
