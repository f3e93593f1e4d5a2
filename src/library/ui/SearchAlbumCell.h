#pragma once
#include "platform/ui/TableViewCell.h"

class AlbumMode;
class QLabel;

// An album row of the search results: its name and "%@个资源" with its item
// count under it, with a disclosure arrow.
class SearchAlbumCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit SearchAlbumCell(QWidget *parent = nullptr);

    void setAlbum(const AlbumMode &album);
    QLabel *textLabel() const { return m_title; }
    QLabel *detailTextLabel() const { return m_detail; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_detail;
};
