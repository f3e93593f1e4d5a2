#pragma once
#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

// The history panel of the search screen: the title "历史搜索", the trash
// button and a flow of chips, one per key, four to a row.
class SearchHistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit SearchHistoryView(QWidget *parent = nullptr);

    // Lays the panel out `width` wide for `keys` (hidden when empty).
    void setKeys(const QStringList &keys, int width);
    QList<QPushButton *> chips() const { return m_chips; }
    QPushButton *Trashbtn() const { return m_trash; }
    QLabel *HistoryLab() const { return m_title; }

Q_SIGNALS:
    void chipTapped(const QString &key);
    void trashTapped();

private:
    QLabel *m_title;
    QPushButton *m_trash;
    QWidget *m_grid;
    QList<QPushButton *> m_chips;
};
