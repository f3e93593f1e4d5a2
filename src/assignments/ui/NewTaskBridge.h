#pragma once
#include <QJsonValue>
#include <QObject>
#include <QString>

// The object the new-assignment page's script reaches as `bridge`: the
// page sends it messages, which are only noted (their size, never their
// content) and answered with the same acknowledgement every time.
class NewTaskBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QString acknowledgement();

    // From the page: bridge.send(data, function (reply) { ... }).
    Q_INVOKABLE QString send(const QJsonValue &data);

    int messageCount() const { return m_messages; }

Q_SIGNALS:
    void messageReceived(qsizetype size);

private:
    int m_messages = 0;
};
