#pragma once
#include <QWidget>

// A head row of an ExpandableTableView: a tap on it folds or unfolds the
// sub-rows beneath it (when it is expandable).
class ExpandableTableViewCell : public QWidget
{
    Q_OBJECT
public:
    explicit ExpandableTableViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }

    bool isExpandable = false;
    bool isExpanded = false;

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_reuseIdentifier;
    bool m_pressed = false;
};
