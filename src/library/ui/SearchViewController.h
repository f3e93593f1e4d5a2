#pragma once
#include "library/SearchMode.h"
#include "platform/ui/BaseViewController.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
#include "library/ui/SearchBarPanel.h"
class SearchHistoryView;

// The library's search screen: a search field over the navigation bar, the
// device's recent search keys as chips and the server's hot topics. A
// search adds its key to the history and opens the results.
class SearchViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit SearchViewController(QWidget *parent = nullptr);
    ~SearchViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void InitHotData();
    void RefreshHistory();
    void AddHistoryMode(const QString &key);
    void TrashHistory();
    // The panel button: "取消" leaves, "搜索" searches.
    void DoBtn();
    void DoSearch();
    void EnterSearchResultView();
    void BackToPre();

    SearchBarPanel *SearchPanel() const { return m_panel; }
    QLineEdit *SearchText() const;
    QLabel *DoBtnText() const;
    SearchHistoryView *HistoryPanel() const { return m_history; }
    QStringList HistoryArr() const { return m_historyKeys; }
    const SearchModeList &HotArr() const { return m_hot; }
    QList<QPushButton *> hotRows() const { return m_hotRows; }
    // The scrolling list of history and hot topics.
    QScrollArea *HotListTable() const { return m_scroll; }
    QString SearchContext() const { return m_context; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadHot();
    void keyboardWillShow(const QRect &frame);
    void keyboardWillHide();
    // Where the list lies: the whole view, less what the keyboard covers.
    QRect listFrame() const;

    QPointer<SearchBarPanel> m_panel;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    SearchHistoryView *m_history = nullptr;
    QLabel *m_hotHeader = nullptr;
    QList<QPushButton *> m_hotRows;
    QStringList m_historyKeys;
    SearchModeList m_hot;
    QString m_context;
    int m_keyboardCover = 0; // how much of the view's bottom the keyboard covers
};
