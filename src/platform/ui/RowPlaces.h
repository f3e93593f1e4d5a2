#pragma once
#include "platform/RowKeyRole.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractItemView;
class QWidget;

// Which item a list (or grid) shows where: its rows or tiles in view, each
// with a key that names its item (a child's id, a conversation, a post) and
// its frame on screen, in the list's viewport. A list that lays its rows out
// again compares the places before and after, and tells the tap rule
// (InputGate::rowsMoved) when another item now lies where one was.
struct RowPlace
{
    QString key;
    QRect frame;
};
using RowPlaces = QList<RowPlace>;

namespace RowPlacesCheck {

// Whether an item of `before` lies elsewhere in `after`, or an item that was
// not in `before` lies where one of `before` lay. What changes inside an item
// that stays (its size, its text) is no move; rows taken away with nothing
// in their place are none either. An item that stands in the list more than
// once (a key given to several rows) is matched standing by standing, from
// the top.
bool moved(const RowPlaces &before, const RowPlaces &after);

// Tells the tap rule when the rows of `list` (on screen) moved.
void report(const QWidget *list, const RowPlaces &before, const RowPlaces &after);

// The places of an item view's rows in view, by their keys (kRowKeyRole;
// a row without one is not followed).
RowPlaces of(const QAbstractItemView *view);

// Follows the model of `view` (set already, and again when it is replaced):
// each reset, re-ordering and insertion or removal of rows is compared and
// told (report). The rows of a model that changes by itself keep their
// places under her finger only if it waits for that (InputGate::whenStill).
void followItemView(QAbstractItemView *view);

// While it lives, what the model of a followed `view` does, and the view's
// own scrolling that keeps the rows in place (rows put in above, then the
// view scrolled by as much), counts as one change: compared once, from
// before it to its end.
class OneChange
{
public:
    explicit OneChange(QAbstractItemView *view);
    ~OneChange();
    OneChange(const OneChange &) = delete;
    OneChange &operator=(const OneChange &) = delete;

private:
    QPointer<QObject> m_follower;
};

} // namespace RowPlacesCheck
