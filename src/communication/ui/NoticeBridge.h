#pragma once
#include <QJsonValue>
#include <QObject>
#include <QString>

// The object the notice page's script reaches over the channel: the flags
// of its native function, and messages, each noted (by size only) and
// answered "jsFunctionIsShowBtn".
class NoticeBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QString answer() { return QStringLiteral("jsFunctionIsShowBtn"); }

    // From jsFunctionIsShowADDFabuDel(add, publish, delete).
    Q_INVOKABLE void showButtons(int add, int publish, int remove);
    // From the page: bridge.send(data, function (reply) { ... }).
    Q_INVOKABLE QString send(const QJsonValue &data);

Q_SIGNALS:
    void buttonsRequested(bool add, bool publish, bool remove);
    void messageReceived();
};
