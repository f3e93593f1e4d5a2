#include "platform/ui/RowPlaces.h"

#include "platform/ui/InputGate.h"

#include <QAbstractItemView>
#include <QHash>
#include <QPointer>

namespace RowPlacesCheck {

bool moved(const RowPlaces &before, const RowPlaces &after)
{
    // An item may stand in a list more than once: its first standing in
    // `after` is matched with its first in `before`, and so on.
    QHash<QString, QList<QPoint>> was;
    for (const RowPlace &place : before)
        was[place.key].append(place.frame.topLeft());
    QHash<QString, int> seen;
    for (const RowPlace &now : after) {
        const QList<QPoint> places = was.value(now.key);
        const int standing = seen[now.key]++;
        if (standing < places.size()) {
            if (places.at(standing) != now.frame.topLeft())
                return true;
            continue;
        }
        for (const RowPlace &other : before)
            if (other.frame.intersects(now.frame))
                return true;
    }
    return false;
}

void report(const QWidget *list, const RowPlaces &before, const RowPlaces &after)
{
    if (moved(before, after))
        InputGate::rowsMoved(list);
}

RowPlaces of(const QAbstractItemView *view)
{
    RowPlaces places;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return places;
    const QRect shown = view->viewport()->rect();
    const QModelIndex root = view->rootIndex();
    const int rows = model->rowCount(root);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, root);
        const QRect frame = view->visualRect(index);
        if (!frame.intersects(shown))
            continue;
        const QString key = index.data(kRowKeyRole).toString();
        if (!key.isEmpty())
            places.append({key, frame});
    }
    return places;
}

namespace {

// Compares one item view's places across each change of its model's rows.
class ItemViewFollower : public QObject
{
public:
    explicit ItemViewFollower(QAbstractItemView *view) : QObject(view), m_view(view) { watch(); }

    void watch()
    {
        QAbstractItemModel *model = m_view->model();
        if (model == m_model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        if (!model)
            return;
        const auto before = [this] {
            if (m_oneChange == 0 && !m_laterPending)
                m_before = of(m_view);
        };
        // A new order is compared at once.
        const auto after = [this] {
            if (m_oneChange == 0 && !m_laterPending)
                report(m_view, m_before, of(m_view));
        };
        // Rows put in or taken out are compared once the view has laid them
        // out and its owner has answered them (scrolled to keep its place,
        // or to the newest row): laying the view out here, in the middle of
        // the change, would measure the rows against scroll bars not yet
        // set.
        const auto afterLater = [this] {
            if (m_oneChange != 0 || m_laterPending)
                return;
            m_laterPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_laterPending = false;
                    if (m_oneChange == 0)
                        report(m_view, m_before, of(m_view));
                },
                Qt::QueuedConnection);
        };
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, before);
        connect(model, &QAbstractItemModel::modelReset, this, after);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, before);
        connect(model, &QAbstractItemModel::layoutChanged, this, after);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, before);
        connect(model, &QAbstractItemModel::rowsMoved, this, after);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
        connect(model, &QAbstractItemModel::rowsInserted, this, afterLater);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
        connect(model, &QAbstractItemModel::rowsRemoved, this, afterLater);
    }

    // Changes within one change (see OneChange) are compared once, from
    // before the first to after the last.
    void beginOneChange()
    {
        if (m_oneChange++ == 0 && !m_laterPending)
            m_before = of(m_view);
    }
    void endOneChange()
    {
        if (--m_oneChange == 0)
            report(m_view, m_before, of(m_view));
    }

private:
    QAbstractItemView *m_view;
    QPointer<QAbstractItemModel> m_model;
    RowPlaces m_before;
    int m_oneChange = 0;
    bool m_laterPending = false;
};

const char *const kFollower = "tcRowPlacesFollower";

ItemViewFollower *followerOf(const QAbstractItemView *view)
{
    return view ? static_cast<ItemViewFollower *>(view->property(kFollower).value<QObject *>()) : nullptr;
}

} // namespace

void followItemView(QAbstractItemView *view)
{
    if (!view)
        return;
    ItemViewFollower *follower = followerOf(view);
    if (!follower) {
        follower = new ItemViewFollower(view);
        view->setProperty(kFollower, QVariant::fromValue<QObject *>(follower));
    }
    follower->watch();
}

OneChange::OneChange(QAbstractItemView *view) : m_follower(followerOf(view))
{
    if (m_follower)
        static_cast<ItemViewFollower *>(m_follower.data())->beginOneChange();
}

OneChange::~OneChange()
{
    if (m_follower)
        static_cast<ItemViewFollower *>(m_follower.data())->endOneChange();
}

} // namespace RowPlacesCheck
