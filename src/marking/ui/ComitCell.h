#pragma once
#include "platform/ui/TableViewCell.h"

class FitWidthLabel;
class QLabel;

// A chooser row of a child with a fixed check mark: the name on the left in
// white, "check-on.png" on the right, on a clear background.
class ComitCell : public TableViewCell
{
    Q_OBJECT
public:
    // `style` is kept for the table's use; the frame is set, then creat().
    ComitCell(int style, const QString &reuseIdentifier, const QRect &frame, QWidget *parent = nullptr);

    // Builds the content once; later calls change nothing.
    void creat();

    int style() const { return m_style; }
    QLabel *m_checkImageView() const { return m_check; }
    FitWidthLabel *m_nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_style;
    QLabel *m_check = nullptr;
    FitWidthLabel *m_name = nullptr;
};
