#pragma once
#include <QHash>
#include <QStringList>
#include <functional>
#include "library/TCateLibMode.h"
#include "library/ui/TLibDownloadDelegate.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/TableViewDataSource.h"

class LibDownloadRunner;
class LibItemOpener;
class SaveTreasuryMode;
class TLibTableViewCell;

// Base of every screen that lists library items: one table of library rows
// with the item operations. A tap opens the item (from its file when it is
// downloaded, else online); the favour button favours or unfavours it
// through the store; the download button downloads it into the library
// folder, after which the row shows it downloaded (it is not opened).
//
// Rows take their downloading state and ring from the screen's running
// downloads by `libId`, so a row that scrolls back, or a list whose records
// were replaced by a new answer, still shows the ring of a download that
// runs. A download goes on after the screen is left.
//
// Each row names its item (its libId), so that a reload that
// puts another item where one was holds her next press on the list for a
// moment (TableView). Rows that an answer or the store replaces are laid
// out once her finger is off the list (whenStill); what changes inside a
// row that stays (a download's ring, its end) shows at once.
class LibItemListViewController : public BaseViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public TLibDownloadDelegate
{
    Q_OBJECT
public:
    explicit LibItemListViewController(QWidget *parent = nullptr);
    ~LibItemListViewController() override;

    void viewDidLoad() override;

    // The rows become a copy of `items`; the table reloads.
    void LibTableViewWith(const TCateLibList &items);
    // Runs `change` (which changes the rows, LibTableViewWith) once her
    // finger is off the list and has been for the double-click interval;
    // at once while she is not touching it. Dropped with the screen.
    virtual void whenStill(std::function<void()> change);
    const TCateLibList &BLShowLibArr() const { return m_items; }
    TableView *TBTableView() const { return m_table; }
    LibDownloadRunner *DownLoadingLibDic() const { return m_downloads; }
    LibItemOpener *opener() const { return m_opener; }
    // The visible row showing item `index`, or null.
    TLibTableViewCell *cellAt(int index) const;
    // Each row is the view's width × 50 / 360 high, unless a list says
    // otherwise.
    virtual int rowHeight() const;

    // TableViewDataSource, TableViewDelegate
    int numberOfRows(TableView *table) override;
    TableViewCell *cellForRow(TableView *table, int row) override;
    int heightForRow(TableView *table, int row) override;
    QString keyForRow(TableView *table, int row) override;
    void didSelectRow(TableView *table, int row) override;

    // Opening.
    void LocalPlayer(const QSharedPointer<TCateLibMode> &item);
    void OnLine(const QSharedPointer<TCateLibMode> &item);

    // TLibDownloadDelegate
    void CollectionLib(int row, bool favour) override;
    void DownLoadLib(int row) override;
    // Opens the item's file when it is there already, else starts its
    // download. False when neither happened (a name that cannot be a file).
    bool downloadFileURL(const QSharedPointer<TCateLibMode> &item, int row);

protected:
    // Removes an earlier table and makes the list over the view.
    void InitTable();
    // Where the table lies in the view (the whole view unless a list says
    // otherwise); the table follows it on every resize.
    virtual QRect tableFrame() const { return rect(); }
    // Lists whose table holds more than items (section headers, albums) map
    // table rows to item indexes and back; -1 for a row without an item.
    virtual int itemIndexForRow(int row) const { return row; }
    virtual int rowForItemIndex(int index) const { return index; }
    // Fills a row; the item's `isDowning` is already taken from the running
    // downloads.
    virtual void fillCell(TLibTableViewCell *cell, TCateLibMode &item, int row);
    // Where lists differ.
    virtual bool opensHtmlFromFile() const { return false; }
    virtual bool refusesSecondDownload() const { return true; }
    virtual bool opensFileAlreadyThere() const { return true; }
    virtual bool addsToDownloads() const { return true; }

    void resizeEvent(QResizeEvent *event) override;

    QSharedPointer<TCateLibMode> itemAt(int row) const;
    SaveTreasuryMode *shareSaveTreasury = nullptr;

private:
    void downloadProgressed(const QString &libId, qint64 received, qint64 expected);
    void downloadFinished(const QString &libId, bool ok);

    TCateLibList m_items;
    QStringList m_keys; // of m_items, by index
    TableView *m_table = nullptr;
    int m_rowHeight = 0; // the height the rows were laid out with
    LibDownloadRunner *m_downloads = nullptr;
    LibItemOpener *m_opener = nullptr;
    // Records this list put into the store's downloads for a download still
    // running; a download that fails takes its record out again.
    QHash<QString, QSharedPointer<TCateLibMode>> m_joinedDownloads;
};
