#pragma once
#include "assignments/ui/ExpandableTableViewCell.h"

#include <QRect>

class AsmMode;
class QLabel;

// The head row of the task hub's expandable table: the assignment-kind
// icon, the title, the publishing and deadline line, and the class line
// with the count of children done. A tap folds and unfolds the task text
// and the attachments beneath it.
class TaskTitleTableViewCell : public ExpandableTableViewCell
{
    Q_OBJECT
public:
    // The views are laid out once, for `frame`, when the identifier is "TeaCell".
    TaskTitleTableViewCell(const QString &reuseIdentifier, const QRect &frame, QWidget *parent = nullptr);

    // Icon, title and publishing line; the class line stays as it is.
    void SetTaskInf(const AsmMode &assignment);
    // The class line. Note the order: the count of children done first,
    // then the count of children who handed in.
    void SetTextStatus(qint64 finishedCount, qint64 totalCount, const AsmMode &assignment, const QString &className);

    QLabel *ImageView() const { return m_image; }
    QLabel *TaskTitle() const { return m_title; }
    QLabel *TaskCreateTime() const { return m_createTime; }
    QLabel *TaskStatus() const { return m_status; }
    // The name of the icon shown ("" while none).
    QString iconName() const { return m_iconName; }

private:
    void TitileView();

    QLabel *m_image = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_createTime = nullptr;
    QLabel *m_status = nullptr;
    QString m_iconName;
};
