/*
 * An album row of the search results: two plain-text labels, larger on a pad, show the album's
 * name and its resource count, and are placed again on each resize.
 */
#include "library/ui/SearchAlbumCell.h"

#include "library/AlbumMode.h"
#include "platform/AppSettings.h"

#include <QLabel>

SearchAlbumCell::SearchAlbumCell(QWidget *parent)
    : TableViewCell(QStringLiteral("AlbumMcell"), parent), m_title(new QLabel(this)), m_detail(new QLabel(this))
{
    const bool pad = AppSettings::instance().isPad();
    // Plain text, so an album name is never read as markup.
    for (QLabel *label : {m_title, m_detail})
        label->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(pad ? 24 : 18);
    m_title->setFont(titleFont);
    QFont detailFont = m_detail->font();
    detailFont.setPointSize(pad ? 20 : 12);
    m_detail->setFont(detailFont);
    m_title->setObjectName(QStringLiteral("albumTitle"));
    m_detail->setObjectName(QStringLiteral("albumDetail"));
    setAccessoryType(Accessory::DisclosureIndicator);
}

void SearchAlbumCell::setAlbum(const AlbumMode &album)
{
    m_title->setText(album.cate3Name.text());
    m_detail->setText(QStringLiteral("%1个资源").arg(album.libraryCount.text()));
}

void SearchAlbumCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    const int h = height();
    const int w = std::max(0, width() - 50);
    // The labels end 50 px short of the right edge. At h = 100 the title spans y 20 to 50 and the
    // detail 52 to 82, either side of the middle.
    m_title->setGeometry(15, h / 2 - h * 3 / 10, w, h * 3 / 10);
    m_detail->setGeometry(15, h / 2 + 2, w, h * 3 / 10);
}
