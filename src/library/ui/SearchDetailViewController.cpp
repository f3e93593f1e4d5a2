/*
 * Lists one album's items, fetched by the album's cate3Id. Each request takes a new generation
 * number. Its answer, and its ending of the refresh indicator, count only while that generation is
 * still the latest, so a newer pull supersedes an older one.
 */
#include "library/ui/SearchDetailViewController.h"

#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "library/LibraryApi.h"
#include "library/ui/LibraryImages.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPushButton>

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

SearchDetailViewController::SearchDetailViewController(QWidget *parent) : LibItemListViewController(parent)
{}

void SearchDetailViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    if (m_album)
        navigationItem()->setTitle(m_album->cate3Name.text());
    Common::SetBackButton(this, &SearchDetailViewController::BackToPre);

    LibItemListViewController::viewDidLoad();
    InitTable();
    m_refresh = new RefreshControl(TBTableView());
    m_refresh->setDelegate(this);
    initLibData();
}

int SearchDetailViewController::rowHeight() const
{
    // 0.11 of the height, never below 1: a view 800 tall gives rows of 88.
    return std::max(1, qRound(0.11 * height()));
}

void SearchDetailViewController::refreshViewBeginRefreshing(RefreshControl *)
{
    initLibData();
}

void SearchDetailViewController::initLibData()
{
    // Nothing is requested until initTopicKey has given an album.
    if (!m_album)
        return;
    // The checks below compare against this number.
    const int mine = ++m_generation;
    QPointer<SearchDetailViewController> self(this);
    RequestOperation *op = LibraryApi::send(
        LibraryApi::getLibraryByCate3(Helper::shareHelper().tokenId, QStringLiteral("5"), QStringLiteral("0"),
                                      QStringLiteral("0"), m_album->cate3Id.text()),
        this,
        [self, mine](const QJsonObject &answer) {
            // The screen may be gone when the answer lands; the QPointer is null then.
            if (!self)
                return;
            const TCateLibList items = libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray());
            qCDebug(lcLibrary) << "album items:" << items.size();
            // A pull's answer changes the rows once her finger is off them.
            self->whenStill([self, mine, items] {
                // Checked again after the wait, since another pull may have started meanwhile.
                if (self && self->m_generation == mine)
                    self->LibTableViewWith(items);
            });
        },
        {ReplyHandler::Wording::Landing, [self, mine] { return self && self->m_generation == mine; }, {}});
    // However the request ends, the refresh indicator ends with it.
    connect(op, &RequestOperation::finished, this, [self, mine] {
        // m_refresh is a QPointer, so an indicator already destroyed is skipped.
        if (self && self->m_refresh && self->m_generation == mine)
            self->m_refresh->endRefreshing();
    });
}

void SearchDetailViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
