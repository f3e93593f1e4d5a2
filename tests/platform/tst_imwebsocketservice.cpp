// The kit's web-socket service against a scripted chat service on loopback:
// the frames it takes into the kit's store and the confirmations it sends
// back, when a frame holds numbers that do not fit its fields.
#include "platform/ImKit.h"
#include "platform/im/ImWebSocketService.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {

const QString kTeacher = QStringLiteral("100001");
const QString kParent = QStringLiteral("501");

// A chat service that signs in every token and otherwise sends what the test
// tells it; it keeps every text frame the client sent.
class ScriptedService : public QObject
{
public:
    ScriptedService() : m_server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                m_socket = socket;
                QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                    m_frames.append(frame);
                    if (frame.value(QStringLiteral("type")).toString() == QLatin1String("auth"))
                        send(QByteArrayLiteral("{'type':'auth-ok','userId':'100001'}"));
                });
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }
    // A frame written with ' for " (the test's frames read better so).
    void send(QByteArray json) { m_socket->sendTextMessage(QString::fromUtf8(json.replace('\'', '"'))); }

    // The values under `key` of the client's frames of that type.
    QStringList sent(const QString &type, const QString &key) const
    {
        QStringList values;
        for (const QJsonObject &frame : m_frames)
            if (frame.value(QStringLiteral("type")).toString() == type)
                values << frame.value(key).toVariant().toString();
        return values;
    }

private:
    QWebSocketServer m_server;
    QPointer<QWebSocket> m_socket;
    QList<QJsonObject> m_frames;
};

QByteArray message(const QByteArray &id, const QByteArray &time, const QByteArray &text, int left,
                   const QByteArray &extra = {})
{
    return "{'type':'message','id':" + id + ",'time':" + time +
           ",'conversationType':1,'targetId':'501','senderId':'501','kind':'text','left':" + QByteArray::number(left) +
           ",'text':'" + text + '\'' + extra + '}';
}

QStringList texts(const QList<ImMessage> &messages)
{
    QStringList list;
    for (const ImMessage &m : messages)
        list << m.content;
    return list;
}

} // namespace

class TestImWebSocketService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void numbersOfAMessage_data();
    void numbersOfAMessage();
    void confirmationWithAnUnreadableTimeIsLeftOut_data();
    void confirmationWithAnUnreadableTimeIsLeftOut();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedService> m_service;
};

void TestImWebSocketService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_service = std::make_unique<ScriptedService>();
    QVERIFY(m_service->listen());
    ImKit &kit = ImKit::shared();
    kit.resetForTesting();
    QVERIFY(kit.openStore(m_dir->path()));
    kit.setService(std::make_unique<ImWebSocketService>(m_service->url()));
    kit.connectWithToken(QStringLiteral("t"), nullptr, nullptr, nullptr);
    QTRY_COMPARE(kit.currentUserId(), kTeacher);
}

void TestImWebSocketService::cleanup()
{
    ImKit::shared().resetForTesting();
    m_service.reset();
    m_dir.reset();
}

// A message whose id, time or size does not fit 64 bits is left out (and
// confirmed when its id is usable, so that it does not come again); the
// message after it is stored as usual.
void TestImWebSocketService::numbersOfAMessage_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("confirmed");
    QTest::addColumn<qint64>("time"); // of the first message stored
    const QStringList onlyNext{QStringLiteral("next")};
    QTest::newRow("time past 64 bits") << message("'41'", "1.1e123", "bad", 1) << onlyNext
                                       << QStringList{QStringLiteral("41"), QStringLiteral("99")} << qint64(1000);
    QTest::newRow("time below 64 bits") << message("'41'", "-1.1e123", "bad", 1) << onlyNext
                                        << QStringList{QStringLiteral("41"), QStringLiteral("99")} << qint64(1000);
    // A time so far from 1970 that the time between two messages would not
    // fit 64 bits counts as unreadable too.
    QTest::newRow("time past 2^62 ms") << message("'41'", "4700000000000000000", "bad", 1) << onlyNext
                                       << QStringList{QStringLiteral("41"), QStringLiteral("99")} << qint64(1000);
    QTest::newRow("time of -9e18 ms") << message("'41'", "-9e18", "bad", 1) << onlyNext
                                      << QStringList{QStringLiteral("41"), QStringLiteral("99")} << qint64(1000);
    QTest::newRow("id past 64 bits") << message("1e30", "5", "bad", 1) << onlyNext << QStringList{QStringLiteral("99")}
                                     << qint64(1000);
    QTest::newRow("sender past 64 bits")
        << message("'41'", "5", "bad", 1).replace("'senderId':'501'", "'senderId':9.3e18") << onlyNext
        << QStringList{QStringLiteral("41"), QStringLiteral("99")} << qint64(1000);
    QTest::newRow("size past 64 bits")
        << message("'41'", "5", "bad", 1, ",'size':1e19").replace("'kind':'text'", "'kind':'image'") << onlyNext
        << QStringList{QStringLiteral("41"), QStringLiteral("99")} << qint64(1000);
    // Numbers that fit are taken, the largest ones whole.
    QTest::newRow("numbers that fit") << message("9223372036854775807", "-4611686018427387904", "edge", 1)
                                      << QStringList{QStringLiteral("edge"), QStringLiteral("next")}
                                      << QStringList{QStringLiteral("99")} << -(qint64(1) << 62);
}

void TestImWebSocketService::numbersOfAMessage()
{
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, confirmed);
    QFETCH(qint64, time);
    ImKit &kit = ImKit::shared();
    m_service->send(frame);
    m_service->send(message("'99'", "1000", "next", 0));
    // The last message of the delivery is confirmed once it is stored.
    QTRY_VERIFY(m_service->sent(QStringLiteral("ack"), QStringLiteral("id")).contains(QStringLiteral("99")));
    const QList<ImMessage> messages = kit.getLatestMessages(ImConversationType::Private, kParent, 10);
    QCOMPARE(texts(messages), stored);
    QCOMPARE(messages.first().sentTime, time);
    QCOMPARE(m_service->sent(QStringLiteral("ack"), QStringLiteral("id")), confirmed);
}

// A confirmation whose time does not fit 64 bits, or lies past 2^62 ms from
// 1970, counts as none; the message waits for a usable one.
void TestImWebSocketService::confirmationWithAnUnreadableTimeIsLeftOut_data()
{
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("past 64 bits") << QByteArray("1.1e123");
    QTest::newRow("9e18 ms") << QByteArray("9000000000000000000");
}

void TestImWebSocketService::confirmationWithAnUnreadableTimeIsLeftOut()
{
    QFETCH(QByteArray, time);
    ImKit &kit = ImKit::shared();
    QSignalSpy changed(&kit, &ImKit::messageChanged);
    const ImMessage sent = kit.sendTextMessage(ImConversationType::Private, kParent, QStringLiteral("您好"));
    QTRY_COMPARE(m_service->sent(QStringLiteral("send"), QStringLiteral("ref")).size(), 1);
    const QByteArray ref = m_service->sent(QStringLiteral("send"), QStringLiteral("ref")).first().toUtf8();
    m_service->send("{'type':'sent','ref':'" + ref + "','id':'s1','time':" + time + "}");
    m_service->send("{'type':'sent','ref':'" + ref + "','id':'s2','time':1700000000000}");
    QVERIFY(changed.wait(tc_test::kWaitMs));
    const std::optional<ImMessage> stored = kit.store().message(sent.messageId);
    QVERIFY(stored);
    QCOMPARE(stored->status, ImSentStatus::Sent);
    QCOMPARE(stored->messageUId, QStringLiteral("s2"));
    QCOMPARE(stored->sentTime, qint64(1700000000000));
}

QTEST_GUILESS_MAIN(TestImWebSocketService)
#include "tst_imwebsocketservice.moc"
