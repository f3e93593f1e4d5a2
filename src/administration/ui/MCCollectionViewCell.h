#pragma once
#include "administration/StuMode.h"

#include <QWidget>

class QLabel;

// One tile of the class management grid: the child's portrait above its name.
class MCCollectionViewCell : public QWidget
{
    Q_OBJECT
public:
    explicit MCCollectionViewCell(const QSizeF &size, QWidget *parent = nullptr);

    // Shows the child: the placeholder "Pic_yellowman.png", scaled to the
    // portrait's width and centred at the top, when it has no portrait,
    // else its portrait loaded from the address into the square.
    void setStudent(const StuMode &stu);

    QLabel *portraitView() const { return m_portrait; }
    QLabel *nameLabel() const { return m_name; }

private:
    QSizeF m_size;
    QLabel *m_portrait;
    QLabel *m_name;
};
