#pragma once
#include "administration/ClassModel.h"
#include "administration/ui/ManageClassDelegate.h"
#include "app/ui/ClassSelectedProtocol.h"
#include "core/Reply.h"
#include "core/ui/TitleButtonViewDelegate.h"
#include "platform/ImKit.h"
#include "platform/ui/BaseViewController.h"

#include <QPointer>

class ChatListViewController;
class ClassSelectView;
class Helper;
class ManageClassView;
class ModifyMode;
class QLabel;
class QPushButton;
class TitleButtonView;
class UserDefaults;

// The home screen and the root of the app's navigation controller. It shows
// six entries (notices, assignments, contacts, class circle, attendance,
// library), the teacher's avatar (settings), the camera button once the
// cameras are known, the school name and a title naming the current class,
// which opens the class drop-down. It pushes the sign-in screen at launch,
// after "Relogin" and after a log-out, and after every accepted sign-in it
// downloads the teacher information, asks for the camera list, lets the
// teacher choose a class (or takes the remembered one) and connects the chat.
//
// Layout positions are given as the phone counts them, from the top of the
// screen; this screen's view starts below the status strip and the
// navigation bar (kTopInset), so a position y lies at y - kTopInset in it.
class ViewController : public BaseViewController,
                       public ClassSelectedProtocol,
                       public ManageClassDelegate,
                       public TitleButtonViewDelegate,
                       public ImReceiveMessageDelegate,
                       public ImUserInfoDataSource
{
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    // The status strip and the navigation bar above this screen's view.
    static int topInset();

    void viewDidLoad() override;
    // A picture redrawn to exactly the given size.
    static QImage imageByScalingToSize(const QImage &image, const QSize &size);
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void TakeLoginView();
    void HomePageOverView();
    void GetNoticeNumToRead();
    void GetChatNumToRead();
    void onMessageReceived(const ImMessage &message, int left) override;
    void LoginSuccess();
    void ReLogin();
    void OutLogin();
    void DownLoadTeacherInfo();
    void TakeSelectClassView();
    void ChangeClassWithClassId(const QString &classId) override;
    // The title's tap: opens or closes the class drop-down.
    void ManageClass();
    void ManageClass(const QSharedPointer<ClassModel> &classModel) override;
    void showview() override;
    void EnterSCAssignment();
    void EnterNoti();
    void LoginChats();
    void EnterSCContact();
    void getUserInfoWithUserId(const QString &userId, std::function<void(const ImUserInfo &)> completion) override;
    void refreshUserId();
    void refreshTalkerId();
    void EnterClassCircle();
    void EnterSCSignIn();
    void EnterTreasury();
    void EnterPersonalCenter();
    void GetCamList();
    void GetCamListOk();
    void EnterCamView();

    // What the screen shows, for tests.
    double Scale() const { return m_scale; }
    TitleButtonView *TitleView() const { return m_titleView; }
    ClassModelList MClassList() const { return m_classList; }
    ManageClassView *ChoseClassVC() const;
    ClassSelectView *classSelectView() const;
    QString NoticeNumToRead() const { return m_noticeNumToRead; }
    QString UnReadChatNum() const { return m_unReadChatNum; }
    QLabel *PicView() const { return m_picView; }
    QLabel *PicSetView() const { return m_picSetView; }
    QPushButton *PersonalCenterBtn() const { return m_personalCenterBtn; }
    QPushButton *CameraBtn() const { return m_cameraBtn; }
    QPushButton *BNoti() const { return m_bNoti; }
    QPushButton *BSCAssignment() const { return m_bSCAssignment; }
    QPushButton *BSCContact() const { return m_bSCContact; }
    QPushButton *BClassCircle() const { return m_bClassCircle; }
    QPushButton *BSCSignIn() const { return m_bSCSignIn; }
    QPushButton *BTreasury() const { return m_bTreasury; }
    QLabel *NotiNum() const { return m_notiNum; }
    QLabel *ContactNum() const;
    QWidget *NumView() const { return m_numView; }
    QLabel *schoolTxt() const { return m_schoolTxt; }
    ChatListViewController *chatListViewController() const;

    // The school label's text until the teacher information arrives.
    static QString placeholderSchoolName();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSize screenSize() const;
    // The whole screen, as the phone counts it, in this view's coordinates.
    QRect screenFrame() const;
    // A position as the phone counts it, in this view's coordinates.
    double viewY(double screenY) const { return screenY - topInset(); }
    QPushButton *entryButton(const QString &picture, double x, double y, void (ViewController::*action)());
    void applyBackground();
    void showPortrait();
    void loadPortrait(const QString &url);
    void teacherInfoArrived(const QByteArray &body);
    void teacherInfoDecoded(const Reply::StoredReply &stored);
    void chatConnected(const QString &userId);
    void keepChatList(ChatListViewController *list);
    void push(BaseViewController *controller, bool animated);

    double m_scale = 1;
    ModifyMode *shareModify = nullptr;
    Helper *shareHelp = nullptr;
    UserDefaults *UserSite = nullptr;
    TitleButtonView *m_titleView = nullptr;
    ClassModelList m_classList;
    QPointer<ManageClassView> m_choseClassVC;
    QPointer<ClassSelectView> m_classSelectView;
    QString m_noticeNumToRead;
    QString m_unReadChatNum;
    QLabel *m_picView = nullptr;
    QLabel *m_picSetView = nullptr;
    QPushButton *m_personalCenterBtn = nullptr;
    QPushButton *m_cameraBtn = nullptr;
    QPushButton *m_bNoti = nullptr;
    QPushButton *m_bSCAssignment = nullptr;
    QPushButton *m_bSCContact = nullptr;
    QPushButton *m_bClassCircle = nullptr;
    QPushButton *m_bSCSignIn = nullptr;
    QPushButton *m_bTreasury = nullptr;
    QLabel *m_notiNum = nullptr;
    QPointer<QLabel> m_contactNum;
    QWidget *m_numView = nullptr;
    QLabel *m_schoolTxt = nullptr;
    QPointer<ChatListViewController> m_chatList;
    QString m_portraitUrl; // the address the portrait view shows or is loading
    QImage m_background;
};
