#pragma once
#include "assignments/AsmMode.h"
#include "assignments/ui/AsmDownloadDelegate.h"
#include "platform/WeakDelegate.h"
#include "platform/ui/TableViewCell.h"

#include <QRect>

class DownloadRingView;
class QLabel;
class QPushButton;

// One row of the assignment list: the type icon, the name, the hand-in
// counts (or "预发布"), the creation day, the package size, and at the right
// the download button, the download ring or the disclosure arrow. The views
// are built once, when the row is made; each assignment only fills them.
class TaskListTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    TaskListTableViewCell(const QString &reuseIdentifier, const QRect &frame, AsmDownloadDelegate *delegate);

    // Fills texts and icon for the record at row `tag`, keeps the tag.
    void setCellWithAsm(const AsmMode &record, int tag);
    // Shows the ring while the record downloads; otherwise the arrow when
    // its unpacked folder exists (the record's isDown follows the disk) and
    // the download button when not. Makes the assignment folder.
    void SetCellDownStatus(AsmMode &record);
    // The ring shows read / expected; without an expected length it turns
    // without a fraction.
    void SetDownExpecteToRead(float expected, float read);
    // The button's tap: a short fade, and the delegate's DownLoadAsm.
    void BtnClick();

    void prepareForReuse() override;

    int tag() const { return m_tag; }
    QString assignmentId() const { return m_assignmentId; }

    QLabel *typeImageV = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *commitedLabel = nullptr;
    QLabel *correctedLabel = nullptr;
    QLabel *timeDateLabel = nullptr;
    QLabel *taskSize = nullptr;
    QLabel *advanceTime = nullptr;
    QPushButton *downloadBtn = nullptr;
    DownloadRingView *downloadIndicator = nullptr;

private:
    void setDateText(const QString &text);

    WeakDelegate<AsmDownloadDelegate> m_delegate;
    int m_tag = -1;
    QString m_assignmentId;
    int m_fontSize = 15;
};
