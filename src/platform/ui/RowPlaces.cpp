#include "platform/ui/RowPlaces.h"

#include "platform/ui/InputGate.h"

#include <QAbstractItemView>
#include <QPointer>

namespace RowPlacesCheck {

bool moved(const RowPlaces &before, const RowPlaces &after)
{
    for (const RowPlace &now : after) {
        bool known = false;
        for (const RowPlace &was : before) {
            if (was.key != now.key)
                continue;
            known = true;
            if (was.frame.topLeft() != now.frame.topLeft())
                return true;
            break;
        }
        if (known)
            continue;
        for (const RowPlace &was : before)
            if (was.frame.intersects(now.frame))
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
        // One comparison for what one turn of the event loop does to the
        // rows (rows put in above, then the view scrolled to keep its
        // place): from before the first change to after the last.
        const auto before = [this] {
            if (!m_comparing)
                m_before = of(m_view);
        };
        const auto after = [this] {
            if (m_comparing)
                return;
            m_comparing = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_comparing = false;
                    report(m_view, m_before, of(m_view));
                },
                Qt::QueuedConnection);
        };
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, before);
        connect(model, &QAbstractItemModel::modelReset, this, after);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, before);
        connect(model, &QAbstractItemModel::layoutChanged, this, after);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
        connect(model, &QAbstractItemModel::rowsInserted, this, after);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
        connect(model, &QAbstractItemModel::rowsRemoved, this, after);
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, before);
        connect(model, &QAbstractItemModel::rowsMoved, this, after);
    }

private:
    QAbstractItemView *m_view;
    QPointer<QAbstractItemModel> m_model;
    RowPlaces m_before;
    bool m_comparing = false;
};

} // namespace

void followItemView(QAbstractItemView *view)
{
    static const char *const kFollower = "tcRowPlacesFollower";
    if (!view)
        return;
    auto *follower = static_cast<ItemViewFollower *>(view->property(kFollower).value<QObject *>());
    if (!follower) {
        follower = new ItemViewFollower(view);
        view->setProperty(kFollower, QVariant::fromValue<QObject *>(follower));
    }
    follower->watch();
}

} // namespace RowPlacesCheck
