/*
 * Shows the Mine menu as a one-column table of four rows, each a custom cell with an icon, a
 * title, a count text and a chevron. viewDidLoad connects the store's change signals to
 * reloadCounts and builds the table. Every viewWillAppear fetches both lists again, and the
 * store's setters then fire the signals that refresh the counts. Generation counters tie each
 * reply to the request that is still current, and a row tap pushes the matching screen onto the
 * navigation stack.
 */
#include "library/ui/BBMyViewController.h"

#include "core/Helper.h"
#include "core/ui/Common.h"
#include "library/LibraryApi.h"
#include "library/SaveTreasuryMode.h"
#include "library/ui/LibItemOpener.h"
#include "library/ui/LibraryImages.h"
#include "library/ui/MyFavorViewController.h"
#include "library/ui/MyLibDownLoadViewController.h"
#include "library/ui/TeachingResearchViewController.h"
#include "library/ui/TreasuryOfKnowledgeViewController.h"
#include "platform/AppSettings.h"
#include "platform/ui/NavigationController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>

namespace {

// Icons by row, in the same order as m_titles and the cases of didSelectRow.
const char *const kImages[] = {"Btn_Mystore.png", "Btn_Myload.png", "Btn_Education.png", "Btn_Teaching.png"};

} // namespace

BBMyViewController::BBMyViewController(QWidget *parent) : BaseViewController(parent)
{}

BBMyViewController::~BBMyViewController() = default;

void BBMyViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    navigationItem()->setTitle(QStringLiteral("我的"));
    paintBackground(this);
    // Taken before InitTableView, because reloadCounts there reads it through detailText.
    shareSaveTreasury = &SaveTreasuryMode::shareSaveTreasury();
    connect(shareSaveTreasury, &SaveTreasuryMode::favorChanged, this, &BBMyViewController::reloadCounts);
    connect(shareSaveTreasury, &SaveTreasuryMode::downLoadChanged, this, &BBMyViewController::reloadCounts);
    InitTableView();
}

int BBMyViewController::rowHeight() const
{
    // Rows are about a fifth of the width and at least one pixel; for example, a width of 400 px
    // gives 76 px rows.
    return std::max(1, qRound(0.19 * width()));
}

void BBMyViewController::InitTableView()
{
    m_titles = {QStringLiteral("我的收藏"), QStringLiteral("我的缓存"), QStringLiteral("育儿经"),
                QStringLiteral("Orvina")};
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("TBMyTableView"));
    // The grouped table's 1-point header band above the first row.
    m_table->setGeometry(QRectF(0, H + 1, width(), height() - 1).toRect());
    m_table->setColumnCount(1);
    m_table->setRowCount(int(m_titles.size()));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: #efeff4; gridline-color: #e0e0e0; }"));

    QFont titleFont;
    // Pads get larger fonts: 24 and 20 px, against 18 and 15.
    titleFont.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    QFont detailFont;
    detailFont.setPixelSize(AppSettings::instance().isPad() ? 20 : 15);
    for (int row = 0; row < m_titles.size(); ++row) {
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("PersonalCenter"));
        cell->setStyleSheet(QStringLiteral("#PersonalCenter { background: white; }"));
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(15, 0, 12, 0);
        layout->setSpacing(12);
        auto *icon = new QLabel;
        // Icons fill 55% of the row, with a 16 px floor; 76 px rows give 41 px icons.
        const int side = std::max(16, int(rowHeight() * 0.55));
        icon->setFixedSize(side, side);
        icon->setScaledContents(true);
        icon->setPixmap(Common::pixmapNamed(QString::fromLatin1(kImages[row])));
        auto *title = new QLabel(m_titles.at(row));
        title->setObjectName(QStringLiteral("title"));
        title->setFont(titleFont);
        auto *detail = new QLabel;
        detail->setObjectName(QStringLiteral("detail"));
        detail->setFont(detailFont);
        detail->setStyleSheet(QStringLiteral("QLabel { color: #8e8e93; }"));
        auto *chevron = new QLabel(QStringLiteral("›"));
        QFont arrow;
        arrow.setPixelSize(26);
        chevron->setFont(arrow);
        chevron->setStyleSheet(QStringLiteral("QLabel { color: #c7c7cc; }"));
        layout->addWidget(icon);
        layout->addWidget(title);
        layout->addStretch(1);
        layout->addWidget(detail);
        layout->addWidget(chevron);
        // The labels ignore the mouse, so presses pass through to the table and it emits
        // cellClicked for the row.
        for (QLabel *label : {icon, title, detail, chevron})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_table->setCellWidget(row, 0, cell);
        m_table->setRowHeight(row, rowHeight());
    }
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    m_table->show();
    // Fills the counts at once, since the store may already hold lists from another screen.
    reloadCounts();
}

void BBMyViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (!m_table)
        return;
    // Uses the same geometry as InitTableView; rows follow the new width because their height
    // derives from it.
    m_table->setGeometry(QRectF(0, H + 1, width(), height() - 1).toRect());
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->setRowHeight(row, rowHeight());
}

QString BBMyViewController::detailText(int row) const
{
    if (!shareSaveTreasury)
        return {};
    if (row == 0)
        return QStringLiteral("你收藏了%1个资源").arg(shareSaveTreasury->Favor().size());
    if (row == 1)
        return QStringLiteral("你缓存了%1个资源").arg(shareSaveTreasury->DownLoadArr().size());
    return {};
}

void BBMyViewController::reloadCounts()
{
    if (!m_table)
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // The count label is found by its object name in each row's cell; rows 2 and 3 get empty
        // text.
        if (QWidget *cell = m_table->cellWidget(row, 0))
            if (auto *detail = cell->findChild<QLabel *>(QStringLiteral("detail")))
                detail->setText(detailText(row));
    }
}

void BBMyViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    GetMyFavorList();
    GetMyLibDownList();
}

void BBMyViewController::GetMyFavorList()
{
    // Each call bumps the counter, and the reply check passes only while no later request has
    // started and the screen still exists, so a late, older answer cannot overwrite a newer list.
    const int mine = ++m_favorGeneration;
    QPointer<BBMyViewController> self(this);
    LibraryApi::send(
        LibraryApi::getFavouredLibraryList(Helper::shareHelper().tokenId), this,
        [](const QJsonObject &answer) {
            SaveTreasuryMode::shareSaveTreasury().setFavor(
                libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray()));
        },
        {ReplyHandler::Wording::Login, [self, mine] { return self && self->m_favorGeneration == mine; }, {}});
}

void BBMyViewController::GetMyLibDownList()
{
    const int mine = ++m_downGeneration;
    QPointer<BBMyViewController> self(this);
    LibraryApi::send(
        LibraryApi::getDownloadedLibraryList(Helper::shareHelper().tokenId), this,
        [](const QJsonObject &answer) {
            // As with the favourites, the refill fires downLoadChanged and the counts follow.
            SaveTreasuryMode::shareSaveTreasury().setDownLoadArr(
                libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray()));
        },
        {ReplyHandler::Wording::Login, [self, mine] { return self && self->m_downGeneration == mine; }, {}});
}

void BBMyViewController::didSelectRow(int row)
{
    // Without a navigation controller, a tap does nothing.
    NavigationController *nav = LibItemOpener::navigationFor(this);
    if (!nav)
        return;
    BaseViewController *next = nullptr;
    switch (row) {
    case 0:
        next = new MyFavorViewController;
        break;
    case 1:
        next = new MyLibDownLoadViewController;
        break;
    case 2:
        next = new TreasuryOfKnowledgeViewController;
        break;
    case 3:
        next = new TeachingResearchViewController;
        break;
    // Rows beyond the four menu entries push nothing.
    default:
        return;
    }
    nav->pushViewController(next, true);
}
