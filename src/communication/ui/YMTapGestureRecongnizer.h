#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

// A single tap on one view (a row's picture), carrying the post's picture
// list. A press that moves does not count.
class YMTapGestureRecongnizer : public QObject
{
    Q_OBJECT
public:
    // Watches `view`; `action` runs on each tap.
    YMTapGestureRecongnizer(QWidget *view, std::function<void(YMTapGestureRecongnizer *)> action);

    QWidget *view() const { return m_view; }
    QStringList appendArray() const { return m_appendArray; }
    void setAppendArray(const QStringList &array) { m_appendArray = array; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_view;
    std::function<void(YMTapGestureRecongnizer *)> m_action;
    QStringList m_appendArray;
    bool m_pressed = false;
    QPointF m_pressAt;
};
