/*
 * Builds the head row of the task hub's table. When the reuse identifier is "TeaCell", the
 * constructor lays out an icon and three stacked labels sized from the cell's frame, and the
 * setters fill them from an AsmMode through AsmList and TaskTitle. With any other identifier no
 * views are made, and both setters do nothing. The cell starts neither expandable nor expanded.
 */
#include "assignments/ui/TaskTitleTableViewCell.h"

#include "assignments/AsmList.h"
#include "assignments/AsmMode.h"
#include "assignments/TaskTitle.h"
#include "core/ui/Common.h"

#include <QLabel>

namespace {

const QColor kDeadline(143, 195, 31);
const QColor kTitleGrey(170, 170, 170);

QLabel *makeLabel(QWidget *parent, const QRect &frame, const QColor &color, int pointSize)
{
    auto *label = new QLabel(parent);
    label->setGeometry(frame);
    QFont font;
    // The size is set in pixels.
    font.setPixelSize(pointSize);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setTextFormat(Qt::PlainText);
    // The whole row is one tap target: no line keeps a tap for itself (a
    // rich-text line would take it for its links).
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

TaskTitleTableViewCell::TaskTitleTableViewCell(const QString &reuseIdentifier, const QRect &frame, QWidget *parent)
    : ExpandableTableViewCell(reuseIdentifier, parent)
{
    setGeometry(frame);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    if (reuseIdentifier == QLatin1String("TeaCell"))
        TitileView();
    isExpandable = false;
    isExpanded = false;
}

void TaskTitleTableViewCell::TitileView()
{
    const int h = height();
    const int w = width();
    // A square of the row height minus 20, with 10 pixels above and below. For example, h 80 gives
    // a 60-pixel square at (5,10).
    const int icon = h - 20;
    m_image = new QLabel(this);
    m_image->setGeometry(5, 10, icon, icon);
    m_image->setScaledContents(true);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);

    const int x = icon + 10;
    const int labelWidth = w - 10 - icon - 30;
    // Each label is a third of the icon's height. With icon 60 and w 320, the labels are 220 wide
    // and 20 high, at y 10, 30 and 50.
    const int labelHeight = qRound(icon / 3.0);
    m_title = makeLabel(this, QRect(x, 10, labelWidth, labelHeight), Qt::black, 18);
    m_createTime = makeLabel(this, QRect(x, labelHeight + 10, labelWidth, labelHeight), kDeadline, 14);
    // Rich text so TaskTitle's markup renders. The other labels stay plain.
    m_createTime->setTextFormat(Qt::RichText);
    m_status = makeLabel(this, QRect(x, 2 * labelHeight + 10, labelWidth, labelHeight), kTitleGrey, 14);
}

void TaskTitleTableViewCell::SetTaskInf(const AsmMode &assignment)
{
    // A cell built without views ignores the call.
    if (!m_image)
        return;
    const QString icon = AsmList::typeImage(assignment.assignmentType);
    // An assignment type with no icon keeps the previous icon and its name.
    if (!icon.isEmpty()) {
        m_iconName = icon;
        m_image->setPixmap(Common::pixmapNamed(icon));
    }
    m_title->setText(assignment.assignmentName);

    // "发布:" and the publishing date light grey, the deadline in the label's colour.
    const QString line = TaskTitle::publishLine(assignment);
    m_createTime->setText(TaskTitle::publishMarkup(line));
    // The unformatted line is kept beside the markup.
    m_createTime->setProperty("plainText", line);
}

void TaskTitleTableViewCell::SetTextStatus(qint64 finishedCount, qint64 totalCount, const AsmMode &assignment,
                                           const QString &className)
{
    if (m_status)
        m_status->setText(TaskTitle::classLine(className, finishedCount, totalCount, assignment));
}
