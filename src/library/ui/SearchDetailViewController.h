#pragma once
#include "library/AlbumMode.h"
#include "library/ui/LibItemListViewController.h"
#include "platform/ui/RefreshControl.h"

#include <QPointer>

// The items of one album from the search results, for all ages; a pull
// down asks again. Only the answer to the latest request is shown, laid out
// once her finger is off the list.
class SearchDetailViewController : public LibItemListViewController, public RefreshControlDelegate
{
    Q_OBJECT
public:
    explicit SearchDetailViewController(QWidget *parent = nullptr);

    void initTopicKey(const QSharedPointer<AlbumMode> &album) { m_album = album; }
    void viewDidLoad() override;
    void initLibData();
    void BackToPre();

    QSharedPointer<AlbumMode> Keymode() const { return m_album; }
    RefreshControl *refreshControl() const { return m_refresh; }

    // RefreshControlDelegate
    void refreshViewBeginRefreshing(RefreshControl *control) override;

protected:
    int rowHeight() const override;

private:
    QSharedPointer<AlbumMode> m_album;
    QPointer<RefreshControl> m_refresh;
    int m_generation = 0;
};
