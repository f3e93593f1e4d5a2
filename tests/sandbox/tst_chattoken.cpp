// Chat tokens: signed user id and expiry, checked in full; the secret made
// once per data folder, owner-only.
#include "chat/ChatToken.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestChatToken : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verdicts_data();
    void verdicts();
    void secretIsMadeOnceAndKeptPrivate();
    void damagedSecretIsRefused();
};

namespace {

const qint64 kNow = 1'700'000'000;
const QByteArray kSecret(32, 'k');

// Replaces one character in the middle of the given part of a token.
QString tamper(const QString &token, int part)
{
    QStringList parts = token.split(QLatin1Char('.'));
    QString &p = parts[part];
    const int i = int(p.size() / 2);
    p[i] = p[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    return parts.join(QLatin1Char('.'));
}

} // namespace

void TestChatToken::verdicts_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("verdict");
    const ChatToken tokens(kSecret);
    const QString good = tokens.issue(QStringLiteral("300101"), kNow + 60);
    using V = ChatToken::Verdict;
    QTest::newRow("valid") << good << int(V::Valid);
    QTest::newRow("expired") << tokens.issue(QStringLiteral("300101"), kNow) << int(V::Expired);
    // Another user put into a genuine token: the signature no longer fits.
    QString otherUser = good;
    otherUser.replace(good.section(QLatin1Char('.'), 1, 1),
                      QString::fromLatin1(QByteArray("100001").toBase64(QByteArray::Base64UrlEncoding |
                                                                        QByteArray::OmitTrailingEquals)));
    QTest::newRow("user changed") << otherUser << int(V::BadSignature);
    QString later = good;
    later.replace(QString::number(kNow + 60), QString::number(kNow + 999999));
    QTest::newRow("expiry pushed back") << later << int(V::BadSignature);
    QTest::newRow("signature changed") << tamper(good, 3) << int(V::BadSignature);
    QTest::newRow("other secret") << ChatToken(QByteArray(32, 'x')).issue(QStringLiteral("300101"), kNow + 60)
                                  << int(V::BadSignature);
    QTest::newRow("empty") << QString() << int(V::Malformed);
    QTest::newRow("made-up") << QStringLiteral("sandbox-chat-100001-abcdef") << int(V::Malformed);
    QTest::newRow("expiry not a number") << QStringLiteral("v1.MzAwMTAx.soon.c2ln") << int(V::Malformed);
    QTest::newRow("extra part") << good + QStringLiteral(".x") << int(V::Malformed);
}

void TestChatToken::verdicts()
{
    QFETCH(QString, token);
    QFETCH(int, verdict);
    QString user = QStringLiteral("untouched");
    QCOMPARE(int(ChatToken(kSecret).verify(token, kNow, &user)), verdict);
    QCOMPARE(user, verdict == int(ChatToken::Verdict::Valid) ? QStringLiteral("300101") : QStringLiteral("untouched"));
}

void TestChatToken::secretIsMadeOnceAndKeptPrivate()
{
    QTemporaryDir dir;
    const std::optional<QByteArray> first = ChatToken::loadOrCreateSecret(dir.path());
    QVERIFY(first);
    QCOMPARE(first->size(), ChatToken::kSecretBytes);
    const QString path = dir.filePath(QStringLiteral("chat-secret"));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    // The next start reads the same secret, so earlier tokens stay good.
    const std::optional<QByteArray> again = ChatToken::loadOrCreateSecret(dir.path());
    QCOMPARE(again, first);
    // Another folder gets a secret of its own.
    QTemporaryDir other;
    QVERIFY(ChatToken::loadOrCreateSecret(other.path()) != first);
}

void TestChatToken::damagedSecretIsRefused()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("chat-secret")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    QString error;
    QVERIFY(!ChatToken::loadOrCreateSecret(dir.path(), &error));
    QVERIFY(error.contains(QLatin1String("32-byte")));
    // The file is left for the owner to look at, not replaced.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("short"));
}

QTEST_GUILESS_MAIN(TestChatToken)
#include "tst_chattoken.moc"
