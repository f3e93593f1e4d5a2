// The teacher's steps on a child's marking screen, shared by the hub tests.
#pragma once
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// On the marking screen on top of `nav`: types `comment` and sends it,
// taps the flower at `flower` (0 to 4) and goes back. False when no
// marking screen is on top.
inline bool markOnTheScreen(NavigationController *nav, const QString &comment, int flower)
{
    auto *marking = qobject_cast<StuTaskInfViewController *>(nav->topViewController());
    if (!marking)
        return false;
    QLineEdit *field = marking->ChatkeyBordView()->textField();
    QTest::mouseClick(field, Qt::LeftButton);
    field->setText(comment);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(marking->TaskView()->flower(flower), Qt::LeftButton);
    QTest::mouseClick(marking->navigationItem()->leftBarButton(), Qt::LeftButton);
    return true;
}
