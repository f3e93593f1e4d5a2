#pragma once
#include "library/AlbumMode.h"
#include "library/ui/LibItemListViewController.h"

#include <QPointer>

class QLabel;
#include "library/ui/SearchBarPanel.h"

// The results of one library search: the albums whose names hold the key
// ("专辑", with their item counts) and the matching items ("资源"), or the
// red "没有符合条件的资源". Its search field searches again in place; an
// album opens its items for all ages. Only the answer to the latest search
// is shown, laid out once her finger is off the list.
class SearchResultViewController : public LibItemListViewController
{
    Q_OBJECT
public:
    explicit SearchResultViewController(QWidget *parent = nullptr);
    ~SearchResultViewController() override;

    void InitSearchKey(const QString &key) { m_key = key; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void InitAlbumData();
    void SetNoneLab(const QString &text, const QColor &background);
    void DoBtn();
    void AddHistoryMode(const QString &key);
    void BackToPre();

    QString SearchKey() const { return m_key; }
    QStringList CatalogueArr() const { return m_catalogue; }
    const AlbumModeList &AlbumArr() const { return m_albums; }
    SearchBarPanel *SearchPanel() const { return m_panel; }
    QString noneText() const { return m_noneText; }
    QColor noneBackground() const { return m_noneBackground; }

    // Table rows: a header, its rows and a footer strip per section.
    enum class RowKind { Header, Album, Item, Footer };
    struct Row
    {
        RowKind kind;
        int index; // album or item index; section index for headers and footers
    };
    const QList<Row> &rows() const { return m_rows; }

    int numberOfRows(TableView *table) override;
    TableViewCell *cellForRow(TableView *table, int row) override;
    int heightForRow(TableView *table, int row) override;
    void didSelectRow(TableView *table, int row) override;
    QString keyForRow(TableView *table, int row) override;

protected:
    int rowHeight() const override;
    int itemIndexForRow(int row) const override;
    int rowForItemIndex(int index) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAnswer(const AlbumModeList &albums, const TCateLibList &items);
    void rebuildRows();

    QString m_key;
    QPointer<SearchBarPanel> m_panel;
    QStringList m_catalogue;
    AlbumModeList m_albums;
    QStringList m_albumKeys; // of m_albums, by index
    QList<Row> m_rows;
    QList<int> m_itemRows; // table row of each item
    QString m_noneText;
    QColor m_noneBackground = Qt::white;
    int m_generation = 0;
};
