#pragma once
#include "library/TCateLibMode.h"

#include <QObject>

// The teacher's library favourites and downloads as last known to the
// device, for the life of the app: two ordered lists of shared item records
// (the same record may stand in a list twice). The Mine page refills both
// from the server; between refills the item lists change them here. Nothing
// is written to disk. Main thread only.
//
// Every change of a list is announced by `favorChanged` / `downLoadChanged`,
// so that open lists showing them reload.
class SaveTreasuryMode : public QObject
{
    Q_OBJECT
public:
    static SaveTreasuryMode &shareSaveTreasury();

    const TCateLibList &Favor() const { return m_favor; }
    const TCateLibList &DownLoadArr() const { return m_downLoad; }

    // Favour: append the record itself. Unfavour: remove every entry with
    // the same `libId` (sameLibId). Then tell the server (isDeleted "0" or
    // "1"); the local change stands whatever the answer. The caller has set
    // the item's `isFavoured` already.
    void SaveFavor(const QSharedPointer<TCateLibMode> &item, bool favour);
    // Only the request of SaveFavor: the server is told, the list stays.
    void tellServer(const QSharedPointer<TCateLibMode> &item, bool favour);
    // Appends the record to the downloads; no test, no request.
    void SaveDownLoad(const QSharedPointer<TCateLibMode> &item);
    // Takes that very record out of the downloads again (its download
    // failed); a list refilled since then is left as it is.
    void dropDownLoad(const QSharedPointer<TCateLibMode> &item);
    // Whether the item's file is in the library folder.
    static bool isDownLoad(const TCateLibMode &item);

    // The Mine page's refill: the list emptied and filled with `items`.
    void setFavor(const TCateLibList &items);
    void setDownLoadArr(const TCateLibList &items);

    // Two ids name the same item when both are all digits and equal as
    // numbers ("7" and "07"), or else when they are the same text.
    static bool sameLibId(const QString &a, const QString &b);

Q_SIGNALS:
    void favorChanged();
    void downLoadChanged();

private:
    SaveTreasuryMode() = default;
    TCateLibList m_favor;
    TCateLibList m_downLoad;
};
