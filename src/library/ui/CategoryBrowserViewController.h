#pragma once
#include "library/BrowserLayout.h"
#include "library/TreasuryMode.h"
#include "library/ui/LibItemListViewController.h"
#include "platform/ui/RowPlaces.h"

#include <QMap>

class CategoryBarView;
class CategoryTileGrid;

// One top-level category of the library browsed by its tree: the bar of
// second-level categories, the grid of their albums and the items of the
// chosen category or album for the age group the library root chose.
// Listen, look and learn are this class with their own settings.
//
// Category ids go back to the server as the server sent them. The rows
// always answer the latest item request: an answer that a later request
// (another category, album or age group) overtook is dropped. An answer
// changes the bar, the grid and the items once her finger is off the
// browser (whenStill); each of the three holds her next press for a moment
// when another category, album or item comes to lie where one was.
class CategoryBrowserViewController : public LibItemListViewController
{
    Q_OBJECT
public:
    struct Settings
    {
        QString cate1Id;
        QString title;
        bool treeOnEveryAppearance = true; // else once, when the view loads
        bool largeBarLabelsOnPad = true;
        bool pagedBar = false;
    };

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The category tree of the top-level category.
    void GetCate1Data();
    // Items of the selected second-level category for the age group.
    void GetCate2Data();
    // Items of one album.
    void GetCate3DataWith(const QString &cate3Id);
    // Rebuilds the bar, where it was scrolled to unless `keepOffset` is off
    // (then at its left end).
    void SetLevelTwoButons(bool keepOffset = true);
    // Fills the grid with the albums of `cate2Id`, then asks for its items.
    void SetLevelThreeButons(const QString &cate2Id);
    // A tap on a second-level category.
    void Cate2But(const QSharedPointer<TreasuryMode> &entry);
    // A tap on tile `index` of the grid.
    void didSelectTile(int index);
    // The age label chosen on the root ("0-3岁" … "全部"); any other label
    // keeps the age group. Asks again once the view has loaded.
    void SetAge(const QString &label);
    QString ageLabel() const { return m_ageLabel; }

    QString BLcateId() const { return m_settings.cate1Id; }
    QMap<QString, QString> ReqInfArr() const { return m_request; }
    const TreasuryModeList &TBCate2BtnArr() const { return m_cate2s; }
    const TreasuryModeList &TBCate3BtnArr() const { return m_cate3s; }
    const TreasuryModeList &TBCate3BtnPartArr() const { return m_cate3Part; }
    const TCateLibList &BLCate2LibaryArr() const { return m_cate2Items; }
    const TCateLibList &BLCate3LibaryArr() const { return m_cate3Items; }
    CategoryBarView *BtnCate2BtnView() const { return m_bar; }
    CategoryTileGrid *BtnCate3BtnView() const { return m_grid; }
    BrowserLayout layout() const;

    void whenStill(std::function<void()> change) override;

protected:
    CategoryBrowserViewController(const Settings &settings, QWidget *parent);

    QRect tableFrame() const override;
    int rowHeight() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeGrid();
    void reloadGrid();
    void showItems(const TCateLibList &items);
    // The item table's rows in view, where they lie in the browser.
    RowPlaces rowPlacesInView() const;

    Settings m_settings;
    QString m_ageLabel = QStringLiteral("0-3岁");
    QString m_ageCate = QStringLiteral("1");
    QMap<QString, QString> m_request;
    TreasuryModeList m_cate2s, m_cate3s, m_cate3Part;
    TCateLibList m_cate2Items, m_cate3Items;
    CategoryBarView *m_bar = nullptr;
    CategoryTileGrid *m_grid = nullptr;
    int m_gridRows = 1;   // rows of the grid's frame
    int m_tableRows = -1; // grid rows the table was placed under; -1: not yet
    int m_treeGeneration = 0;
    int m_itemGeneration = 0;
};
