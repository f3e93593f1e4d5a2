#pragma once
#include "platform/ui/TableViewCell.h"

#include <optional>

class QLabel;

// A chooser row of a child whose check mark follows a state: the name on
// the left in white, "remarkCell_unSelect.png" on the right until the state
// is first set, on a clear background.
class DownloadCell : public TableViewCell
{
    Q_OBJECT
public:
    DownloadCell(int style, const QString &reuseIdentifier, const QRect &frame, QWidget *parent = nullptr);

    // "check-on.png" for YES, "check-off.png" for NO; a given name becomes
    // the label's text, none keeps it.
    void setChecked(bool checked, const std::optional<QString> &name = std::nullopt);

    int style() const { return m_style; }
    QLabel *m_checkImageView() const { return m_check; }
    QLabel *studentNameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showImage(const QString &name);

    int m_style;
    QLabel *m_check;
    QLabel *m_name;
};
