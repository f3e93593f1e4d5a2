/*
 * Builds one chooser row that ignores the mouse, so clicks reach the table cell beneath it. The
 * row has a plain-text label, with a font shrunk to fit, and a 14 × 14 tick image at the right
 * whose picture follows the ticked state.
 */
#include "administration/ui/ATChoiceRow.h"

#include "core/ui/Common.h"
#include "platform/AppSettings.h"

#include <QLabel>

ATChoiceRow::ATChoiceRow(const QString &text, bool ticked, const QSize &size, QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)), m_tick(new QLabel(this))
{
    resize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setObjectName(QStringLiteral("text"));
    // The text leaves 15 px at the left, then a 5 px gap, the tick's 14 px and 15 px at the right.
    // The width is clamped at zero for narrow rows.
    m_text->setGeometry(15, 0, qMax(0, size.width() - 15 - 14 - 20), size.height());
    m_text->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    m_text->setTextFormat(Qt::PlainText);
    // The text shrinks until it fits the row.
    m_text->setFont(Common::fittingFont(text, AppSettings::instance().isPad() ? 22 : 15, m_text->width(), 8));
    m_text->setText(text);
    m_tick->setObjectName(QStringLiteral("tick"));
    m_tick->setGeometry(size.width() - 14 - 15, (size.height() - 14) / 2, 14, 14);
    m_tick->setScaledContents(true);
    setTicked(ticked);
}

void ATChoiceRow::setTicked(bool ticked)
{
    m_ticked = ticked;
    // The picture is rebuilt on every call, so m_ticked and the image stay in step.
    m_tick->setPixmap(QPixmap::fromImage(Common::GetYesNoPic(ticked)));
}

QString ATChoiceRow::text() const
{
    return m_text->text();
}
