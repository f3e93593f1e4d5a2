#pragma once
#include <QList>
#include <QPixmap>
#include <QWidget>

class QToolButton;

// The kit conversation screen's plug-in board: a grid of items, each an
// icon with a title, known by its tag. The kit puts in 1001 album pictures
// ("照片"), 1002 camera ("拍摄") and 1003 location ("位置").
class ImPluginBoardView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 200;

    explicit ImPluginBoardView(QWidget *parent = nullptr);

    void insertItem(const QPixmap &icon, const QString &title, int tag);
    void removeItemWithTag(int tag);
    QList<int> itemTags() const;
    QToolButton *itemButton(int tag) const;

Q_SIGNALS:
    void itemClicked(int tag);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    QList<QToolButton *> m_items;
};
