/*
 * Shows one top-level category's library items as a flat list, filtered by an age group picked
 * from a pop-up that a checkable navigation-bar button opens. The request fields live in
 * m_request, which viewDidLoad seeds; SetAge rewrites its "ageCate", and every fetch through
 * GetCate2Data reads it. Each fetch raises m_generation, so an answer is applied only if no later
 * fetch has started by the time it arrives and again once whenStill runs it. ChoseAge and
 * HideAgeView are the pop-up's callbacks; both uncheck the button and hide the pop-up.
 */
#include "library/ui/LibFlatListViewController.h"

#include "core/Helper.h"
#include "core/ui/Common.h"
#include "library/LibraryApi.h"
#include "library/ui/ChoseAgeView.h"
#include "library/ui/LibraryImages.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QJsonArray>
#include <QPointer>
#include <QPushButton>

LibFlatListViewController::LibFlatListViewController(const QString &title, const QString &cateId, QWidget *parent)
    : LibItemListViewController(parent), m_title(title), m_cateId(cateId)
{}

void LibFlatListViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    navigationItem()->setTitle(m_title);
    paintBackground(this);

    // The button's starting label is set here by hand, apart from the "ageCate" "1" seeded below,
    // so changing one means changing the other to match.
    m_ageButton = ::ChoseAgeView::makeAgeButton(QStringLiteral("0-3岁"), NavigationBar::barHeight());
    // ChoseAgeView reads the button's checked state after the click, so the pop-up follows it.
    connect(m_ageButton, &QPushButton::clicked, this, [this] { ChoseAgeView(); });
    navigationItem()->setRightBarButton(m_ageButton);

    Common::SetBackButton(this, &LibFlatListViewController::BackToPre);

    // The base viewDidLoad must run before InitTable, because it creates the download runner and
    // opener that the table's rows and taps rely on.
    LibItemListViewController::viewDidLoad();
    // The tokenId is read once here; "cate2Id" is stored, but GetCate2Data passes "0" itself.
    m_request = {{QStringLiteral("tokenId"), Helper::shareHelper().tokenId},
                 {QStringLiteral("ageCate"), QStringLiteral("1")},
                 {QStringLiteral("cate1Id"), m_cateId},
                 {QStringLiteral("cate2Id"), QStringLiteral("0")}};
    InitTable();

    // Made after InitTable, so as the later child it lies above the table; it stays hidden until
    // the age button is checked.
    m_pop = new ::ChoseAgeView(rect(), this, this);
    m_pop->hide();
}

void LibFlatListViewController::viewWillAppear(bool animated)
{
    LibItemListViewController::viewWillAppear(animated);
    // Fetches on every appearance, not only the first, so coming back to the screen refreshes the
    // list.
    GetCate2Data();
}

void LibFlatListViewController::GetCate2Data()
{
    // Example: a fetch started as generation 3 that answers after an age change has started
    // generation 4 fails both the handler's predicate and the check inside whenStill, so only the
    // generation 4 answer is shown.
    const int mine = ++m_generation;
    // The QPointer becomes null if the screen is destroyed before the answer, so the callbacks
    // return instead of touching a freed screen.
    QPointer<LibFlatListViewController> self(this);
    // The last argument carries a predicate that is true only while the screen lives and no later
    // fetch has begun.
    LibraryApi::send(
        LibraryApi::getLibraryByCate2(m_request.value(QStringLiteral("tokenId")),
                                      m_request.value(QStringLiteral("ageCate")), m_cateId, QStringLiteral("0")),
        this,
        [self, mine](const QJsonObject &answer) {
            if (!self)
                return;
            const TCateLibList items = libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray());
            // The rows change once her finger is off the list, unless a
            // later request has overtaken this one.
            self->whenStill([self, mine, items] {
                // Checked again because whenStill may wait; a newer fetch or the screen's
                // destruction in the meantime makes this answer stale.
                if (!self || self->m_generation != mine)
                    return;
                // The answer is kept as received for BLCate2LibaryArr, apart from the table's own
                // copy.
                self->m_answerItems = items;
                self->LibTableViewWith(items);
            });
        },
        {ReplyHandler::Wording::Landing, [self, mine] { return self && self->m_generation == mine; }, {}});
}

void LibFlatListViewController::SetAge(const QString &label)
{
    // A label with no age group leaves "ageCate" as it was, yet the list is still fetched again.
    if (const std::optional<QString> ageCate = LibraryApi::ageCateForLabel(label))
        m_request.insert(QStringLiteral("ageCate"), *ageCate);
    GetCate2Data();
}

void LibFlatListViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void LibFlatListViewController::ChoseAgeView()
{
    if (!m_pop)
        return;
    // Visibility mirrors the button's checked state, so a second click hides the pop-up again.
    m_pop->setVisible(m_ageButton->isChecked());
    m_pop->raise();
}

void LibFlatListViewController::ChoseAge(const QString &label)
{
    // Unchecking keeps the button in step with the hidden pop-up, so the next click opens it
    // again.
    m_ageButton->setChecked(false);
    m_pop->hide();
    ::ChoseAgeView::setAgeButtonText(m_ageButton, label);
    SetAge(label);
}

void LibFlatListViewController::HideAgeView()
{
    m_ageButton->setChecked(false);
    m_pop->hide();
}
