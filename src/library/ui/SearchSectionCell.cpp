/*
 * Paints one section row of the search results. setHeader shows a label on a chosen background;
 * setStrip hides the label over a fixed grey fill. The label is refitted to the whole row on every
 * resize.
 */
#include "library/ui/SearchSectionCell.h"

#include "platform/AppSettings.h"

#include <QLabel>
#include <QPainter>

SearchSectionCell::SearchSectionCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent), m_label(new QLabel(this))
{
    m_label->setTextFormat(Qt::PlainText);
    QFont font = m_label->font();
    font.setPointSize(AppSettings::instance().isPad() ? 22 : 15);
    m_label->setFont(font);
}

void SearchSectionCell::setHeader(const QString &text, const QColor &color, const QColor &background,
                                  Qt::Alignment alignment)
{
    m_background = background;
    m_label->setText(text);
    m_label->setAlignment(alignment | Qt::AlignVCenter);
    // The text colour goes through a style sheet, and QColor::name() gives the #rrggbb form, so
    // any alpha in the colour is dropped.
    m_label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    m_label->show();
    update();
}

void SearchSectionCell::setStrip()
{
    m_background = QColor(238, 238, 238);
    m_label->clear();
    m_label->hide();
    update();
}

void SearchSectionCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    m_label->setGeometry(rect());
}

void SearchSectionCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The background is filled here, under the label, so both modes keep their fill whatever the
    // cell's palette is.
    p.fillRect(rect(), m_background);
}
