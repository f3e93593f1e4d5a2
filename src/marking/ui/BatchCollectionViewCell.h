#pragma once
#include <QWidget>
#include <optional>

class FitWidthLabel;
class QLabel;

// A tile of the batch-marking grid: the child's name and a check mark.
class BatchCollectionViewCell : public QWidget
{
    Q_OBJECT
public:
    // A tile of the frame's size: the name "name" in white on the left, the
    // check mark "check-off.png" beside it.
    explicit BatchCollectionViewCell(const QRect &frame, QWidget *parent = nullptr);

    // Shows the check mark for `checked`; a given name replaces the text and
    // turns it black, none keeps the text as it is.
    void setChecked(bool checked, const std::optional<QString> &name = std::nullopt);

    QLabel *imageV() const { return m_imageV; }
    FitWidthLabel *nameLabel() const { return m_nameLabel; }

private:
    QLabel *m_imageV;
    FitWidthLabel *m_nameLabel;
};
