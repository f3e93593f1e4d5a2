/*
 * Builds one grid tile with a square portrait label over a 20-pixel name strip. setStudent
 * recomputes the square from the stored size on each fill, because PortraitView resizes the label
 * to the placeholder in one case and to the square in the other.
 */
#include "administration/ui/MCCollectionViewCell.h"

#include "administration/ui/PortraitView.h"
#include "core/ui/Common.h"

#include <QLabel>

MCCollectionViewCell::MCCollectionViewCell(const QSizeF &size, QWidget *parent)
    : QWidget(parent), m_size(size), m_portrait(new QLabel(this)), m_name(new QLabel(this))
{
    resize(size.toSize());
    const double w = size.width(), h = size.height();
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_portrait->setScaledContents(true);
    // The square's side is the tile height less the name strip, centred horizontally: a 100×80
    // tile gives a 60-pixel square at x 20.
    m_portrait->setGeometry(QRectF(w / 2 - (h - 20) / 2, 0, h - 20, h - 20).toRect());
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setGeometry(QRectF(0, h - 20, w, 20).toRect());
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setTextFormat(Qt::PlainText); // a child's name is text, never markup
    QFont font;
    font.setPixelSize(14);
    m_name->setFont(font);
}

void MCCollectionViewCell::setStudent(const StuMode &stu)
{
    const double w = m_size.width(), h = m_size.height();
    m_name->setText(stu.studentName);
    PortraitView::show(m_portrait, stu.portraitUrl, QRectF(w / 2 - (h - 20) / 2, 0, h - 20, h - 20), w);
}
