#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace tc_test {

QList<Process> processesWith(const QByteArray &entry)
{
    QList<Process> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(name));
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(entry))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        QByteArray arguments = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        found.append({pid, QString::fromLocal8Bit(arguments.replace('\0', ' ').trimmed())});
    }
    return found;
}

QString describe(const QList<Process> &processes)
{
    QStringList lines;
    for (const Process &process : processes)
        lines.append(QStringLiteral("%1: %2").arg(process.pid).arg(process.commandLine));
    return lines.join(QLatin1Char('\n'));
}

int listenersOn(quint16 port)
{
    // Lines "sl local rem st ...", the local address as 0100007F:PORT in
    // hexadecimal; state 0A is a listening socket.
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
            ++count;
    }
    return count;
}

} // namespace tc_test
