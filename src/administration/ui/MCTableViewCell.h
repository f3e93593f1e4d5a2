#pragma once
#include <QWidget>

class ManageClassView;
class QLabel;
class QPushButton;

// One row of the class drop-down: the class name on the left and the
// "管理班级" button on the right. The button's "tag" property names the row
// it is shown on; a tap sends it to the drop-down.
class MCTableViewCell : public QWidget
{
    Q_OBJECT
public:
    MCTableViewCell(const QRectF &frame, int tag, ManageClassView *delegate, QWidget *parent = nullptr);

    QPushButton *MCButton() const { return m_button; }
    QLabel *textLabel() const { return m_text; }
    void setTag(int tag);
    int tag() const;

private:
    QPushButton *m_button;
    QLabel *m_text;
};
