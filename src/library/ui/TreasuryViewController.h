#pragma once
#include "library/ui/ChoseAgeDelegate.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/TabBarController.h"

#include <QPointer>

class BBMyViewController;
class ChoseAgeView;
class ListeningViewController;
class LookViewController;
class QPushButton;
class StudyViewController;

// The library's entry ("宝库"). Loading it builds the tab bar screen with
// the listen, look, learn and mine tabs and pushes it at once; this screen
// stays underneath, blank. The tab bar screen's bar carries back (straight
// to the home screen), search and the age button with its pop-up; an age
// choice goes to the three category tabs.
class TreasuryViewController : public BaseViewController, public ChoseAgeDelegate
{
    Q_OBJECT
public:
    explicit TreasuryViewController(QWidget *parent = nullptr);
    ~TreasuryViewController() override;

    void viewDidLoad() override;

    // The age button: shows or hides the pop-up as its checked state says.
    void ChoseAgeView();
    // ChoseAgeDelegate
    void ChoseAge(const QString &label) override;
    void HideAgeView() override;
    void SearchFile();
    void BackToMainPage();

    TabBarController *TTabBar() const { return m_tabBar; }
    QPushButton *AgeBtn() const { return m_ageButton; }
    ::ChoseAgeView *PopChoseAgeView() const { return m_pop; }
    ListeningViewController *TBListenVC() const { return m_listen; }
    LookViewController *TBLookVC() const { return m_look; }
    StudyViewController *TBStudyVC() const { return m_study; }
    BBMyViewController *TBMyVC() const { return m_mine; }

private:
    // Back, spacer and search, in this order, for one navigation bar.
    QList<QWidget *> makeLeftButtons(QWidget *owner);

    QPointer<TabBarController> m_tabBar;
    QPushButton *m_ageButton = nullptr;
    ::ChoseAgeView *m_pop = nullptr;
    ListeningViewController *m_listen = nullptr;
    LookViewController *m_look = nullptr;
    StudyViewController *m_study = nullptr;
    BBMyViewController *m_mine = nullptr;
};
