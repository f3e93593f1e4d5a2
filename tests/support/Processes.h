#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// What runs on this machine, as /proc shows it: for tests of scripts that
// start processes of their own.
namespace tc_test {

struct Process
{
    qint64 pid = 0;
    QString commandLine; // its arguments, joined by spaces
};

// The processes whose environment (as each was started) holds `entry`
// ("NAME=value"): everything started by a program given it, however far
// down, unless a process cleared its environment.
QList<Process> processesWith(const QByteArray &entry);

// The processes as lines "pid: command line", for a failure's message.
QString describe(const QList<Process> &processes);

// How many sockets listen on 127.0.0.1:`port` (two when a second server
// binds a port the first holds).
int listenersOn(quint16 port);

} // namespace tc_test
