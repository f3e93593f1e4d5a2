#pragma once
#include "platform/ui/BaseViewController.h"

#include <QStringList>

class QTableWidget;
class SaveTreasuryMode;

// The Mine tab ("我的"): a menu of the favourites list, the downloads list,
// the parenting list and the teaching-research list. Each time it is about
// to show it asks the server for the favourites and the downloads, puts them
// into the store and shows both counts. Only the answer to the latest
// request of each list is applied.
class BBMyViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit BBMyViewController(QWidget *parent = nullptr);
    ~BBMyViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void InitTableView();
    void GetMyFavorList();
    void GetMyLibDownList();
    // A row tap: 0 favourites, 1 downloads, 2 parenting, 3 teaching research.
    void didSelectRow(int row);

    QStringList TBMyDataArr() const { return m_titles; }
    QTableWidget *TBMyTableView() const { return m_table; }
    // The detail text of a menu row ("" for rows 2 and 3).
    QString detailText(int row) const;
    double H = 0; // views start under the navigation bar

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadCounts();
    int rowHeight() const;

    SaveTreasuryMode *shareSaveTreasury = nullptr;
    QStringList m_titles;
    QTableWidget *m_table = nullptr;
    int m_favorGeneration = 0, m_downGeneration = 0;
};
