#pragma once
#include "library/ui/TLibDownloadDelegate.h"
#include "platform/WeakDelegate.h"
#include "platform/ui/TableViewCell.h"

class DownloadRingView;
class QLabel;
class QPushButton;
class TCateLibMode;

// The one row in which every library list shows an item: its number, title,
// album, play count and size, a favour button, and a download button that
// gives way to a ring while the item downloads. The row does no work of its
// own: it reports its buttons to its delegate, and the list tells it what
// to show. Server texts show as plain text.
//
// Display states: not downloaded (download button), downloading (ring),
// downloaded (neither, a disclosure mark at the right).
class TLibTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    enum class DisplayState { NotDownloaded, Downloading, Downloaded };

    // Laid out for `frame`'s width and height; the delegate is held weakly.
    TLibTableViewCell(const QString &reuseIdentifier, const QRect &frame, TLibDownloadDelegate *delegate,
                      QWidget *parent = nullptr);
    ~TLibTableViewCell() override;

    // Fills the row for item lists: tags, texts, favour state; `isDown` of
    // the item from its local file; downloaded or not downloaded.
    void SetShowWithMode(TCateLibMode &item, const QString &rowText, int tag);
    // Fills the row for the favourites and downloads lists: the same texts,
    // then downloading (item's `isDowning`), else downloaded when `isDown`,
    // else not downloaded. The item is not changed.
    void SetShowWithMode(const TCateLibMode &item, const QString &rowText, bool isDown);
    // Downloading when the item's `isDowning` is set; otherwise `isDown`
    // from the local file and the state it gives.
    void SetCellDownStatus(TCateLibMode &item);
    // Downloading, or the ring hidden and the download button shown.
    void SetCellDown(bool downloading);
    // Moves the ring.
    void SetDownExpecteToRead(float expected, float received);

    // The buttons' actions.
    void HaveFavor();
    void DownLoad();

    DisplayState displayState() const { return m_state; }
    bool hasDisclosureIndicator() const { return accessoryType() == Accessory::DisclosureIndicator; }
    bool isFavorSelected() const { return m_favorSelected; }
    int tag() const { return m_tag; }
    float ringProgress() const; // received / expected as last set

    QLabel *TLNum() const { return m_num; }
    QLabel *TLTitle() const { return m_title; }
    QLabel *TLCateName() const { return m_cateName; }
    QLabel *TLOpenTimes() const { return m_openTimes; }
    QLabel *TLSize() const { return m_size; }
    QPushButton *TLFavor() const { return m_favor; }
    QPushButton *TLDownLoad() const { return m_downLoad; }
    DownloadRingView *TLDownloadInd() const { return m_ring; }

protected:
    // The parts are laid out for the row's width and height.
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillTexts(const TCateLibMode &item, const QString &rowText, int tag);
    void setState(DisplayState state);
    void setFavorSelected(bool selected);
    void layoutParts();
    void layoutSize();

    WeakDelegate<TLibDownloadDelegate> m_delegate;
    QLabel *m_num, *m_title, *m_cateName, *m_openTimes, *m_size;
    QPushButton *m_favor, *m_downLoad;
    DownloadRingView *m_ring;
    DisplayState m_state = DisplayState::NotDownloaded;
    bool m_favorSelected = false;
    int m_tag = 0;
    float m_expected = 0, m_received = 0;
};
