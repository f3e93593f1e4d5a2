#pragma once
#include "platform/ui/TableViewCell.h"

class QLabel;

// A section header or footer strip of the search results: one label
// filling the row, or none for the grey strip.
class SearchSectionCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit SearchSectionCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    // `text` in `color` on `background`, in the header font.
    void setHeader(const QString &text, const QColor &color, const QColor &background, Qt::Alignment alignment);
    // The grey strip under a section.
    void setStrip();
    QLabel *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
    QColor m_background;
};
