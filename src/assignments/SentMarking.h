#pragma once
#include "core/DataBase.h"
#include "core/Record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

// What of the teacher's marking of a child went out whole in its last
// upload.
//
// An upload has gone out whole once the network layer has written every
// byte of the package (its upload progress reached the package's size):
// from then on the server may hold it, whatever becomes of its answer.
// The teacher's marking of a child is her items among the child's answers
// ("isPiGai" "1") and the score.
//
// Kept per assignment in the table "SentMarkList_<assignment id>", one row
// per child (see SentMarkMode), so that it outlives the app; a database
// made before the table existed reads as nothing sent.
//
// A child whose row in the children table says marked on the device ("7")
// and whose marking there is not what last went out whole (or nothing went
// out) holds marking the server was never sent: the hand-in merge keeps it
// and the child waiting for upload, whatever status the server reports.
//
// The row of a child: its id, the score as sent (its integer value), a
// digest of her items as sent, and when this was recorded (seconds since
// 1970).
#define SENT_MARK_MODE_FIELDS(X)                                                                                       \
    X(stuId)                                                                                                           \
    X(score)                                                                                                           \
    X(teacherItems)                                                                                                    \
    X(sentTime)

class SentMarkMode : public Record
{
    TC_RECORD(SentMarkMode, SENT_MARK_MODE_FIELDS)

public:
    SentMarkMode() = default;
    SentMarkMode(const SentMarkMode &) = default;
    SentMarkMode &operator=(const SentMarkMode &) = default;
};

namespace SentMarking {

// "SentMarkList_<assignment id>".
QString tableName(const QString &asmId);

// The teacher's marking of one child, as compared.
struct Marking
{
    QString score; // the score's integer value, as decimal text
    QString items; // digest of her items: number, kind, time and content of each
    bool operator==(const Marking &) const = default;
};

// Her marking in a child's item dictionaries (the working list that is
// packed), with the score.
Marking of(const QList<QVariantMap> &items, const QString &score);
// The same from the rows of the child's answer table.
Marking of(const QList<DataBase::Row> &itemRows, const QString &score);

// Records the marking as gone out whole now (replacing the child's earlier
// record); `earlier` (nullable) receives what it replaced. False when the
// write failed.
bool store(DataBase &db, const QString &asmId, const QString &stuId, const Marking &marking,
           std::optional<Marking> *earlier = nullptr);
// Puts the child's record back as it was: `earlier`, or none.
bool restore(DataBase &db, const QString &asmId, const QString &stuId, const std::optional<Marking> &earlier);

// What went out for each child (by id), read in a batch of the caller's:
// selectRecords() adds the statements (the table is made when missing),
// records() reads their selection.
void selectRecords(DataBase::Batch &batch, const QString &asmId);
QHash<QString, Marking> records(const QList<DataBase::Row> &selection);

// The ids (as their rows have them) of the children whose row of the
// children table among `childRows` says "7" and whose marking on the device
// (the teacher's rows of the child's answer table and the row's score) is
// not what last went out whole for them (`sent`, from records()). The
// answer tables are read only of children with a record.
QSet<QString> unsentChildren(DataBase &db, const QString &asmId, const QList<DataBase::Row> &childRows,
                             const QHash<QString, Marking> &sent);

} // namespace SentMarking
