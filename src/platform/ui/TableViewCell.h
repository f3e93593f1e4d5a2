#pragma once
#include <QString>
#include <QWidget>

// One row of a TableView. A cell is made once for a reuse identifier and
// then shows row after row: the table hands cells that scroll out of view
// back to its data source through dequeueReusableCell. Subclasses build their
// views once, in their constructor, and only fill them for each row.
//
// The cell draws its separator line at its bottom and, when asked, the
// disclosure arrow at its right end.
class TableViewCell : public QWidget
{
    Q_OBJECT
public:
    enum class Accessory { None, DisclosureIndicator };

    explicit TableViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    Accessory accessoryType() const { return m_accessory; }
    void setAccessoryType(Accessory accessory);

    // Called when the table takes the cell out of view for later reuse.
    virtual void prepareForReuse() {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_reuseIdentifier;
    Accessory m_accessory = Accessory::None;
};
