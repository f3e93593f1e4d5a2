/*
 * Holds the app-wide favourites and downloads as lists of shared item records and announces each
 * change by signal. The single instance is created on first use and parented to the application
 * object. SaveFavor edits the favourites, signals, then sends the request. The downloads list
 * changes only through SaveDownLoad, dropDownLoad and the refill setters. isDownLoad asks the file
 * store rather than the list.
 */
#include "library/SaveTreasuryMode.h"

#include "core/Helper.h"
#include "library/LibraryApi.h"
#include "library/LibraryFiles.h"

#include <QCoreApplication>

SaveTreasuryMode &SaveTreasuryMode::shareSaveTreasury()
{
    // The first call must come after the application object exists, or the store gets no parent.
    static SaveTreasuryMode *instance = [] {
        auto *store = new SaveTreasuryMode;
        // Lives as long as the application object.
        store->setParent(QCoreApplication::instance());
        return store;
    }();
    return *instance;
}

bool SaveTreasuryMode::sameLibId(const QString &a, const QString &b)
{
    auto allDigits = [](const QString &s) {
        if (s.isEmpty())
            return false;
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    if (allDigits(a) && allDigits(b)) {
        // Compared without converting, so ids longer than any integer work.
        auto strip = [](const QString &s) {
            qsizetype i = 0;
            // At least the last character is kept, so "000" becomes "0" and "007" becomes "7";
            // "07" and "7" then match.
            while (i + 1 < s.size() && s[i] == u'0')
                ++i;
            return s.mid(i);
        };
        return strip(a) == strip(b);
    }
    // Ids that are not all digits compare as exact text, so "07" and " 7" differ.
    return a == b;
}

void SaveTreasuryMode::SaveFavor(const QSharedPointer<TCateLibMode> &item, bool favour)
{
    if (!item)
        return;
    const QString libId = item->libId;
    if (favour) {
        m_favor.append(item);
    } else {
        // Every matching entry goes, not only the record passed in, so duplicates and equal
        // records from a refill are removed too.
        m_favor.removeIf(
            [&libId](const QSharedPointer<TCateLibMode> &entry) { return entry && sameLibId(entry->libId, libId); });
    }
    Q_EMIT favorChanged();
    tellServer(item, favour);
}

void SaveTreasuryMode::tellServer(const QSharedPointer<TCateLibMode> &item, bool favour)
{
    if (item)
        LibraryApi::send(LibraryApi::favourLibrary(Helper::shareHelper().tokenId, item->libId, favour), this, {});
}

void SaveTreasuryMode::SaveDownLoad(const QSharedPointer<TCateLibMode> &item)
{
    if (!item)
        return;
    m_downLoad.append(item);
    Q_EMIT downLoadChanged();
}

void SaveTreasuryMode::dropDownLoad(const QSharedPointer<TCateLibMode> &item)
{
    // The record is found by pointer, so an equal record from a later refill is not found and
    // nothing changes; when the record stands twice, only its last entry goes.
    const qsizetype at = m_downLoad.lastIndexOf(item);
    if (!item || at < 0)
        return;
    m_downLoad.removeAt(at);
    Q_EMIT downLoadChanged();
}

bool SaveTreasuryMode::isDownLoad(const TCateLibMode &item)
{
    return LibraryFiles::isDownloaded(item);
}

void SaveTreasuryMode::setFavor(const TCateLibList &items)
{
    m_favor = items;
    Q_EMIT favorChanged();
}

void SaveTreasuryMode::setDownLoadArr(const TCateLibList &items)
{
    m_downLoad = items;
    Q_EMIT downLoadChanged();
}
