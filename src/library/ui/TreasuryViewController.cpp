/*
 * Builds the library's tab bar screen when this screen loads and pushes it on top, so this screen
 * stays underneath. Both navigation bars get their own back, spacer and search buttons, all made
 * by makeLeftButtons. The age button and its ChoseAgeView pop-up live on the tab bar screen. A
 * chosen age label goes to the listen, look and study tabs. ChoseAge and HideAgeView use the
 * button and pop-up without a null check, so they need viewDidLoad to have run first.
 */
#include "library/ui/TreasuryViewController.h"

#include "core/ui/Common.h"
#include "library/ui/BBMyViewController.h"
#include "library/ui/ChoseAgeView.h"
#include "library/ui/LibraryImages.h"
#include "library/ui/ListeningViewController.h"
#include "library/ui/LookViewController.h"
#include "library/ui/SearchViewController.h"
#include "library/ui/StudyViewController.h"
#include "platform/Lifetime.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <QPushButton>

TreasuryViewController::TreasuryViewController(QWidget *parent) : BaseViewController(parent)
{}

TreasuryViewController::~TreasuryViewController()
{
    // The tab bar screen belongs to the navigation stack while it is on it;
    // one that never got there goes with this screen.
    if (m_tabBar && !m_tabBar->navigationController())
        Lifetime::destroyWhenFree(m_tabBar);
}

QList<QWidget *> TreasuryViewController::makeLeftButtons(QWidget *owner)
{
    // Back goes straight to the root screen through BackToMainPage, passing over both this screen
    // and the tab bar screen.
    QPushButton *back = Common::GetBackButton(this, &TreasuryViewController::BackToMainPage);
    QPushButton *search = Common::GetButtonWithPic(QStringLiteral("NavBtn_search.png"));
    search->setObjectName(QStringLiteral("searchButton"));
    connect(search, &QPushButton::clicked, this, &TreasuryViewController::SearchFile);
    // The spacer is a flat button with no focus, so it only widens the gap between back and
    // search.
    auto *spacer = new QPushButton;
    spacer->setObjectName(QStringLiteral("spacerButton"));
    spacer->setFocusPolicy(Qt::NoFocus);
    spacer->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The spacer is half the search button's width, but never less than 1. A 40 by 30 search
    // button gives a 20 by 30 spacer; a 1-pixel one gives 1, not 0.
    spacer->setFixedSize(std::max(1, search->width() / 2), search->height());
    // A widget has only one parent, so each navigation bar needs its own set, made by a separate
    // call and owned by the screen whose bar shows it.
    for (QWidget *button :
         {static_cast<QWidget *>(back), static_cast<QWidget *>(spacer), static_cast<QWidget *>(search)})
        button->setParent(owner);
    return {back, spacer, search};
}

void TreasuryViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    navigationItem()->setTitle(QStringLiteral("宝库"));
    paintBackground(this);

    // The tab bar screen is created without a parent: once pushed it belongs to the navigation
    // stack, and if it never gets there the destructor frees it.
    m_tabBar = new TabBarController;
    m_tabBar->setObjectName(QStringLiteral("TTabBar"));
    navigationItem()->setLeftBarButtons(makeLeftButtons(this));
    m_tabBar->navigationItem()->setLeftBarButtons(makeLeftButtons(m_tabBar));

    // The button starts at the label "0-3岁" and is owned by the tab bar screen, on whose bar it
    // sits.
    m_ageButton = ::ChoseAgeView::makeAgeButton(QStringLiteral("0-3岁"), NavigationBar::barHeight(), m_tabBar);
    connect(m_ageButton, &QPushButton::clicked, this, [this] { ChoseAgeView(); });
    m_tabBar->navigationItem()->setRightBarButton(m_ageButton);

    // The pop-up is sized to this screen's rect and stays hidden until the age button shows it.
    m_pop = new ::ChoseAgeView(rect(), this, m_tabBar);
    m_pop->hide();
    paintBackground(m_tabBar);

    // This is set on TabBar as a whole, not on this tab bar only, before the tab items are filled
    // in.
    TabBar::setAppearanceTitleColors(Qt::white, QColor(255, 240, 151));
    m_listen = new ListeningViewController;
    m_look = new LookViewController;
    m_study = new StudyViewController;
    m_mine = new BBMyViewController;
    // The order here fixes the tab indexes 0 to 3 that the title and image lists below follow.
    m_tabBar->setViewControllers({m_listen, m_look, m_study, m_mine});
    const QStringList titles{QStringLiteral("宝贝听"), QStringLiteral("宝贝看"), QStringLiteral("宝贝学"),
                             QStringLiteral("我的")};
    const QStringList images{QStringLiteral("Btn_bblisten"), QStringLiteral("Btn_bblook"),
                             QStringLiteral("Btn_bbstudy"), QStringLiteral("Btn_bbmy")};
    const QStringList selectedImages{QStringLiteral("Btn_bblistened"), QStringLiteral("Btn_bblooked"),
                                     QStringLiteral("Btn_bbstudyed"), QStringLiteral("Btn_bbmyed")};
    // The count of 4 matches the four controllers and the three four-entry lists, so tabBarItem(i)
    // and at(i) stay in range.
    for (int i = 0; i < 4; ++i) {
        TabBarItem *item = m_tabBar->tabBarItem(i);
        item->setTitle(titles.at(i));
        item->setImage(Common::imageNamed(images.at(i)));
        item->setSelectedImage(Common::imageNamed(selectedImages.at(i)));
    }

    // The red strip under the tabs.
    auto *strip = new QWidget(m_tabBar->tabBar());
    strip->setObjectName(QStringLiteral("tabStrip"));
    // The strip is 50 high and at least as wide as this screen, even when the tab bar is narrower.
    // lower() keeps it behind the tab buttons.
    strip->setGeometry(0, 0, std::max(width(), m_tabBar->tabBar()->width()), 50);
    paintBackground(strip, QColor::fromRgbF(1.0, 0.45, 0.45));
    strip->lower();
    strip->show();

    // The tab bar screen is shown in place of this screen, so it carries the same title.
    m_tabBar->navigationItem()->setTitle(QStringLiteral("宝库"));
    // Playback needs no audio session category on this platform.

    if (NavigationController *nav = navigationController())
        nav->pushViewController(m_tabBar, true);
}

void TreasuryViewController::ChoseAgeView()
{
    // The age button can be clicked before the pop-up is built, and then nothing happens.
    if (!m_pop)
        return;
    // The button's checked state alone decides whether the pop-up shows. raise keeps it above the
    // tab bar's other children.
    m_pop->setVisible(m_ageButton->isChecked());
    m_pop->raise();
}

void TreasuryViewController::ChoseAge(const QString &label)
{
    // The button is unchecked first, so the next click shows the pop-up again.
    m_ageButton->setChecked(false);
    m_pop->hide();
    ::ChoseAgeView::setAgeButtonText(m_ageButton, label);
    // Only the three category tabs get the age; the mine tab is not told.
    m_look->SetAge(label);
    m_listen->SetAge(label);
    m_study->SetAge(label);
}

void TreasuryViewController::HideAgeView()
{
    m_ageButton->setChecked(false);
    m_pop->hide();
}

void TreasuryViewController::SearchFile()
{
    // Each search pushes a new search screen onto the current navigation stack.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new SearchViewController, true);
}

void TreasuryViewController::BackToMainPage()
{
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}
