#pragma once
class QObject;

// Keeps an object alive while work it started is outstanding.
// A screen that leaves the navigation stack is destroyed with
// destroyWhenFree(); if requests it sent are still running, it lives on
// until the last of them has been handled.
namespace Lifetime {
void hold(QObject *object);
void release(QObject *object);
int holds(const QObject *object);
void destroyWhenFree(QObject *object);
} // namespace Lifetime
