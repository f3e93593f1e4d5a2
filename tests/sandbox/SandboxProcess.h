// One running tc-sandbox for a test: started on a free loopback port with
// its state in the given folder, stopped (by its own pid) when destroyed.
#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include "support/Waits.h"

#include <httplib.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/prctl.h>

namespace sandbox_test {

using namespace Qt::StringLiterals;

// Lets an HTTP client of the sandbox wait for each answer as long as a
// test's checks wait (httplib's own limit, 5 s, is too short for a busy
// machine).
inline void waitLong(httplib::Client &client)
{
    client.set_read_timeout(tc_test::kWaitMs / 1000);
    client.set_write_timeout(tc_test::kWaitMs / 1000);
}

class Sandbox
{
public:
    explicit Sandbox(const QString &dataDir)
    {
        m_process.setProgram(QStringLiteral(TC_SANDBOX_BIN));
        m_process.setArguments({u"--port"_s, u"0"_s, u"--data"_s, dataDir});
        // The server ends with the test, also when ctest's time-out or a
        // signal ends the test before it could stop the server itself.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        // "demo account: <account> / <password>", printed before "listening on".
        const QStringList demo = waitForLine(u"demo account: "_s).split(u" / "_s);
        if (demo.size() == 2) {
            m_account = demo.at(0);
            m_password = demo.at(1);
        }
        const QString url = waitForLine(u"listening on "_s);
        m_port = quint16(QUrl(url).port());
        if (m_port) {
            m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
            waitLong(*m_client);
        }
    }
    ~Sandbox()
    {
        m_process.terminate();
        m_process.waitForFinished(-1);
    }

    bool isUp() const { return m_client != nullptr && !m_account.isEmpty() && !m_password.isEmpty(); }
    QString account() const { return m_account; }
    QString password() const { return m_password; }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
    httplib::Client &client() { return *m_client; }

    // The rest of the first stdout line starting with prefix from now on, or
    // "" once the sandbox has ended without one. No limit of its own: a fresh
    // start draws the demo pictures, which on a busy machine takes as long as
    // it takes (the suite's time-out ends a sandbox that never prints it).
    QString waitForLine(const QString &prefix)
    {
        for (;;) {
            // What came in while the test did something else, and all that
            // is left once it has ended.
            const bool ended = m_process.state() == QProcess::NotRunning;
            m_buffer += m_process.readAllStandardOutput();
            while (m_buffer.contains('\n')) {
                const int nl = m_buffer.indexOf('\n');
                const QString line = QString::fromUtf8(m_buffer.left(nl));
                m_buffer.remove(0, nl + 1);
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            if (ended)
                return {};
            m_process.waitForReadyRead(-1);
        }
    }

    QJsonObject get(const std::string &pathAndQuery)
    {
        const auto res = m_client->Get(("/velmora/mobile/" + pathAndQuery).c_str());
        return res && res->status == 200 ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object()
                                         : QJsonObject();
    }

    QJsonObject signIn(const QString &account, const QString &password)
    {
        const auto res =
            m_client->Post("/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId=",
                           httplib::Params{{"account", account.toStdString()}, {"pwd", password.toStdString()}});
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
    }

    std::string token() { return token(m_account, m_password); }
    std::string token(const QString &account, const QString &password)
    {
        return signIn(account, password).value(u"tokenId"_s).toString().toStdString();
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    quint16 m_port = 0;
    QString m_account;
    QString m_password;
    std::unique_ptr<httplib::Client> m_client;
};

} // namespace sandbox_test
