#pragma once
#include "administration/CamMode.h"

#include <QWidget>

class QLabel;

// One tile of the camera grid: the camera's name, its number and the class
// or school it watches, on a dark card with a play mark.
class CameraManageCollectionViewCell : public QWidget
{
    Q_OBJECT
public:
    explicit CameraManageCollectionViewCell(const QSizeF &size, QWidget *parent = nullptr);

    void setCamera(const CamMode &camera);

    QLabel *name() const { return m_name; }
    QLabel *num() const { return m_num; }
    QLabel *location() const { return m_location; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_name;
    QLabel *m_num;
    QLabel *m_location;
};
