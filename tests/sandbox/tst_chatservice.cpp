// The sandbox's chat service on loopback, driven by the kit's web-socket
// client: who may sign in, who a message is from, delivery to users who
// were offline, what media it takes, and one connection per user.
#include "support/ChatTestService.h"
#include "support/ImTestClient.h"

#include "platform/Dispatch.h"
#include "platform/im/ImAmrCodec.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

// Each test function gets its own ChatTestService from init and loses it in cleanup, so no
// sign-in, stored message or log line carries over from one test or data row to the next.
class TestChatService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void signIn_data();
    void signIn();
    void senderComesFromTheConnection();
    void offlineMessagesArriveInOrderUntilConfirmed();
    void media_data();
    void media();
    void numbersPastSixtyFourBits_data();
    void numbersPastSixtyFourBits();
    void secondSignInEndsTheFirst();

private:
    // Made in init and reset in cleanup; the tests reach the service's URL, tokens, log and store
    // through it.
    std::unique_ptr<ChatTestService> m_chat;
};

using namespace Qt::StringLiterals;

namespace {

// The teacher whose successful sign-in answers "success:100001"; the tests use it as sender or
// receiver opposite a parent.
const QString kTeacher = QStringLiteral("100001");

// An 8 by 8 red image saved as PNG, so the picture rows send genuine PNG bytes.
QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray amr()
{
    // 16000 zero bytes through the codec's encoder give real voice data; media_data also sends the
    // same bytes as a picture to show that voice data is refused as an image.
    return ImAmrCodec::encode(QByteArray(8000 * 2, '\0'));
}

// The first frame of that type the service sent.
QJsonObject frameOf(const QList<QJsonObject> &frames, const QString &type)
{
    // Frames are searched in arrival order, so when a type comes twice only the first one counts;
    // callers test the empty result with isEmpty().
    for (const QJsonObject &frame : frames)
        if (frame.value(QStringLiteral("type")).toString() == type)
            return frame;
    return {};
}

} // namespace

void TestChatService::initTestCase()
{
    // Runs once before any test, so every service made in init works under a delay scale of 0.01.
    Dispatch::setDelayScale(0.01);
}

void TestChatService::init()
{
    m_chat = std::make_unique<ChatTestService>();
    QVERIFY(m_chat->isRunning());
}

void TestChatService::cleanup()
{
    m_chat.reset();
}

void TestChatService::signIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<qint64>("validFor");
    QTest::addColumn<bool>("forged");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("logged");
    // Each row gives the user, the token's lifetime as passed to tokenFor, whether the token is
    // signed by the test itself, the answer to connectWith and the text that must follow "chat: "
    // in the service's log.
    QTest::newRow("parent") << "501" << qint64(60) << false << "success:501"
                            << "501 signed in";
    QTest::newRow("teacher") << "100001" << qint64(60) << false << "success:100001"
                             << "100001 signed in";
    // A lifetime of -1 asks for a token that has already run out; it must be refused as expired,
    // not as badly signed.
    QTest::newRow("expired") << "501" << qint64(-1) << false << "tokenIncorrect"
                             << "refused a token (expired)";
    QTest::newRow("forged") << "501" << qint64(60) << true << "tokenIncorrect"
                            << "refused a token (bad signature)";
    QTest::newRow("unknown user") << "999" << qint64(60) << false << "tokenIncorrect"
                                  << "refused a token (unknown user)";
}

void TestChatService::signIn()
{
    QFETCH(QString, user);
    QFETCH(qint64, validFor);
    QFETCH(bool, forged);
    QFETCH(QString, outcome);
    QFETCH(QString, logged);
    // A forged token is issued by a ChatToken made from 32 'f' bytes, valid for another minute, so
    // only its signature can make the service refuse it.
    const QString token = forged ? ChatToken(QByteArray(32, 'f')).issue(user, QDateTime::currentSecsSinceEpoch() + 60)
                                 : m_chat->tokenFor(user, validFor);
    ImTestClient client(m_chat->url());
    QCOMPARE(client.connectWith(token), outcome);
    QTRY_VERIFY(m_chat->log().contains(QStringLiteral("chat: ") + logged));
    // Every row, refused ones included, checks each log line, so a token must never reach the log
    // even when it is rejected.
    for (const QString &line : m_chat->log())
        QVERIFY2(!line.contains(token), "the log shows a token");
}

// A parent's client writes another user's id into the frame: the message
// still comes from the parent, and a discussion she is not in refuses it.
void TestChatService::senderComesFromTheConnection()
{
    ImTestClient teacher(m_chat->url());
    QCOMPARE(teacher.connectWith(m_chat->tokenFor(kTeacher)), QStringLiteral("success:100001"));

    // A bare QWebSocket instead of ImTestClient, so the test can write any field it likes into the
    // frames.
    QWebSocket forger;
    QList<QJsonObject> frames;
    connect(&forger, &QWebSocket::textMessageReceived, this,
            [&frames](const QString &text) { frames << QJsonDocument::fromJson(text.toUtf8()).object(); });
    QSignalSpy opened(&forger, &QWebSocket::connected);
    forger.open(m_chat->url());
    QVERIFY(opened.wait(tc_test::kWaitMs));
    auto send = [&forger](const QJsonObject &frame) {
        forger.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    };
    send({{QStringLiteral("type"), QStringLiteral("auth")},
          {QStringLiteral("token"), m_chat->tokenFor(QStringLiteral("501"))}});
    QTRY_VERIFY(!frameOf(frames, QStringLiteral("auth-ok")).isEmpty());

    // senderId claims user 502, but the service must take the sender from the connection that
    // signed in as 501.
    send({{QStringLiteral("type"), QStringLiteral("send")},
          {QStringLiteral("ref"), QStringLiteral("1")},
          {QStringLiteral("senderId"), QStringLiteral("502")},
          {QStringLiteral("conversationType"), 1},
          {QStringLiteral("targetId"), kTeacher},
          {QStringLiteral("kind"), QStringLiteral("text")},
          {QStringLiteral("text"), QStringLiteral("我是李小红家长")}});
    QTRY_COMPARE(teacher.received().size(), 1);
    const ImMessage got = teacher.received().first();
    QCOMPARE(got.senderUserId, QStringLiteral("501"));
    QCOMPARE(got.targetId, QStringLiteral("501")); // filed under the real sender
    QCOMPARE(got.content, QStringLiteral("我是李小红家长"));
    // The sender's acknowledgement may come after the teacher has the message.
    QTRY_VERIFY(!frameOf(frames, QStringLiteral("sent")).isEmpty());

    // Discussion d6 does not include 501, so this send must fail, and the failure must carry the
    // ref "2" that the client chose.
    send({{QStringLiteral("type"), QStringLiteral("send")},
          {QStringLiteral("ref"), QStringLiteral("2")},
          {QStringLiteral("conversationType"), 2},
          {QStringLiteral("targetId"), QStringLiteral("d6")},
          {QStringLiteral("kind"), QStringLiteral("text")},
          {QStringLiteral("text"), QStringLiteral("hi")}});
    QTRY_VERIFY(!frameOf(frames, QStringLiteral("send-failed")).isEmpty());
    QCOMPARE(frameOf(frames, QStringLiteral("send-failed")).value(QStringLiteral("ref")).toString(),
             QStringLiteral("2"));
    // A short pause gives a wrongly delivered message time to reach the teacher before the count
    // is checked again.
    QTest::qWait(50);
    QCOMPARE(teacher.received().size(), 1);

    // A frame beyond the cap ends the connection before it is taken in.
    QSignalSpy closed(&forger, &QWebSocket::disconnected);
    // One byte over ChatService::kMaxMessageBytes; the service must close the connection with
    // CloseCodeTooMuchData and must not process the frame.
    forger.sendBinaryMessage(QByteArray(ChatService::kMaxMessageBytes + 1, 'x'));
    QVERIFY(closed.wait(tc_test::kWaitMs));
    QCOMPARE(forger.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

// Messages for a parent who is offline wait for her; they come in the order
// they were sent, and again until her client confirms them.
void TestChatService::offlineMessagesArriveInOrderUntilConfirmed()
{
    ImTestClient teacher(m_chat->url());
    QCOMPARE(teacher.connectWith(m_chat->tokenFor(kTeacher)), QStringLiteral("success:100001"));
    // All 450 messages are sent while 502 is offline; the wait of up to 10 s covers the teacher's
    // acknowledgements for every one of them.
    const int count = 450; // more than one delivery batch
    for (int i = 0; i < count; ++i)
        teacher.sendText(ImConversationType::Private, QStringLiteral("502"), QString::number(i));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.sent().size(), count, 10000);

    auto texts = [](const QList<ImMessage> &messages) {
        QStringList list;
        for (const ImMessage &m : messages)
            list << m.content;
        return list;
    };
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QString::number(i);

    {
        ImTestClient forgetful(m_chat->url());
        // This client does not keep what it receives, so nothing it gets is confirmed; when it
        // disconnects, all 450 messages must still be waiting for 502.
        forgetful.setKeeps(false);
        QCOMPARE(forgetful.connectWith(m_chat->tokenFor(QStringLiteral("502"))), QStringLiteral("success:502"));
        QTRY_COMPARE(forgetful.received().size(), count);
        QCOMPARE(texts(forgetful.received()), expected);
        // A private message is filed under its sender, so on the parent's side targetId is the
        // teacher.
        QCOMPARE(forgetful.received().first().targetId, kTeacher);
    }
    {
        ImTestClient parent(m_chat->url());
        // The second connection gets the full 450 again in the same order, which shows that the
        // first connection confirmed none of them.
        QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("502"))), QStringLiteral("success:502"));
        QTRY_COMPARE(parent.received().size(), count);
        QCOMPARE(texts(parent.received()), expected);
        // Her confirmations reach the service: nothing waits for her any more.
        QTRY_COMPARE(m_chat->service().store().pendingCount(QStringLiteral("502"), 0), 0);
    }
    ImTestClient later(m_chat->url());
    QCOMPARE(later.connectWith(m_chat->tokenFor(QStringLiteral("502"))), QStringLiteral("success:502"));
    // A new message comes after anything still waiting for her: it is the only one.
    teacher.sendText(ImConversationType::Private, QStringLiteral("502"), QStringLiteral("new"));
    QTRY_VERIFY(!later.received().isEmpty());
    // Once the earlier messages are confirmed, a new connection receives only the newest message;
    // any leftover confirmed message would show up here.
    QCOMPARE(texts(later.received()), QStringList{QStringLiteral("new")});
}

void TestChatService::media_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("taken");
    // Each row gives a message kind, the bytes sent as its media and whether the service must
    // deliver them.
    QTest::newRow("PNG picture") << int(ImMessageKind::Image) << png() << true;
    QTest::newRow("JPEG picture") << int(ImMessageKind::Image) << QByteArray("\xff\xd8\xff\xe0 jpeg body") << true;
    QTest::newRow("AMR voice") << int(ImMessageKind::Voice) << amr() << true;
    QTest::newRow("GIF picture") << int(ImMessageKind::Image) << QByteArray("GIF89a......") << false;
    QTest::newRow("AMR as a picture") << int(ImMessageKind::Image) << amr() << false;
    QTest::newRow("MP3 as voice") << int(ImMessageKind::Voice) << QByteArray("ID3\x03 mp3 body") << false;
    // An 8-byte header followed by 10 MiB of 'x', so the whole message is over 10 MiB and must be
    // refused for its size alone.
    QTest::newRow("over 10 MB") << int(ImMessageKind::Image)
                                << QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(10 * 1024 * 1024, 'x') << false;
}

void TestChatService::media()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    ImTestClient teacher(m_chat->url());
    QCOMPARE(teacher.connectWith(m_chat->tokenFor(kTeacher)), QStringLiteral("success:100001"));
    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("501"))), QStringLiteral("success:501"));

    ImMessage m;
    // Discussion d5 includes parent 501; the picture or voice goes to her through the discussion,
    // not as a private message.
    m.conversationType = ImConversationType::Discussion;
    m.targetId = QStringLiteral("d5");
    m.kind = ImMessageKind(kind);
    m.media = bytes;
    m.duration = 1;
    const qint64 id = teacher.send(m);
    if (taken) {
        QTRY_COMPARE(parent.received().size(), 1);
        const ImMessage got = parent.received().first();
        QCOMPARE(got.media, bytes);
        QCOMPARE(got.targetId, QStringLiteral("d5"));
        QCOMPARE(got.senderUserId, kTeacher);
    } else {
        // A refused message shows up as its id in the teacher's failed() list, which must hold
        // nothing else; the pause then gives a wrongly delivered message time to reach the parent.
        QTRY_COMPARE(teacher.failed(), QList<qint64>{id});
        QTest::qWait(50);
        QVERIFY(parent.received().isEmpty());
    }
}

void TestChatService::numbersPastSixtyFourBits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("size 1.1e123") << u"size"_s << 1.1e123;
    // 2^64 is one more than the largest unsigned 64-bit value.
    QTest::newRow("size 2^64") << u"size"_s << 18446744073709551616.0;
    QTest::newRow("size -1e300") << u"size"_s << -1e300;
    QTest::newRow("target 1e300") << u"targetId"_s << 1e300;
}

// A raw client's media announcement whose numbers fit no 64-bit integer:
// refused as a bad size, or sent to no one; never a cast out of range.
void TestChatService::numbersPastSixtyFourBits()
{
    QFETCH(QString, field);
    QFETCH(double, value);
    QWebSocket socket;
    QList<QJsonObject> frames;
    connect(&socket, &QWebSocket::textMessageReceived, this,
            [&frames](const QString &text) { frames.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(m_chat->url());
    QVERIFY(connected.wait(tc_test::kWaitMs));
    socket.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"type"_s, u"auth"_s}, {u"token"_s, m_chat->tokenFor(kTeacher)}}).toJson()));
    QTRY_VERIFY(!frameOf(frames, u"auth-ok"_s).isEmpty());

    const QByteArray picture = png();
    QJsonObject send{{u"type"_s, u"send"_s},      {u"conversationType"_s, int(ImConversationType::Private)},
                     {u"targetId"_s, u"501"_s},   {u"kind"_s, u"image"_s},
                     {u"size"_s, picture.size()}, {u"ref"_s, u"r1"_s}};
    // insert replaces the valid size or the "501" target with the out-of-range number from the
    // row.
    send.insert(field, value);
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(send).toJson()));
    // A bad size must be refused at once, by ref, before any binary frame; so the row ends without
    // sending the picture.
    if (field == u"size"_s) {
        QTRY_VERIFY(!frameOf(frames, u"send-failed"_s).isEmpty());
        QCOMPARE(frameOf(frames, u"send-failed"_s).value(u"ref"_s).toString(), u"r1"_s);
        return;
    }
    socket.sendBinaryMessage(picture);
    // With a valid size but an impossible target, either answer passes; the test only needs the
    // service to answer the announcement and its picture.
    QTRY_VERIFY(!frameOf(frames, u"send-failed"_s).isEmpty() || !frameOf(frames, u"sent"_s).isEmpty());
}

void TestChatService::secondSignInEndsTheFirst()
{
    ImTestClient first(m_chat->url());
    QCOMPARE(first.connectWith(m_chat->tokenFor(kTeacher)), QStringLiteral("success:100001"));
    ImTestClient second(m_chat->url());
    QCOMPARE(second.connectWith(m_chat->tokenFor(kTeacher)), QStringLiteral("success:100001"));
    // The first client must see exactly one status, being kicked off by another client.
    QTRY_COMPARE(first.statuses(), QList<int>{ImConnectionStatus::KickedOffByOtherClient});

    // The first does not come back; messages go to the second.
    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("601"))), QStringLiteral("success:601"));
    parent.sendText(ImConversationType::Private, kTeacher, QStringLiteral("老师好"));
    QTRY_COMPARE(second.received().size(), 1);
    // The pause gives the first client time to receive a message by mistake; its single status
    // then shows that it did not reconnect.
    QTest::qWait(100);
    QVERIFY(first.received().isEmpty());
    QCOMPARE(first.statuses(), QList<int>{ImConnectionStatus::KickedOffByOtherClient});
}

// The test creates no widgets, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestChatService)
#include "tst_chatservice.moc"
