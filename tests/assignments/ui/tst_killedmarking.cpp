// The app killed (SIGKILL) in the middle of the teacher's work and started
// again: during an answer download, after each kind of comment, during a
// recording, while it is encoded ("转码中") and in the middle of an upload.
// The run is the program tc-marking-run (MarkingRun.cpp), which drives the
// real screens against this test's server and says when it has reached a
// point; the test kills it there and starts it again. Afterwards every
// comment stored before the kill is in the rows, the answers file and the
// marking folder alike, nothing half-written is left or packed, and the
// send-back carries exactly those items.
#include "HandOver.h"

#include "platform/LeftoverFiles.h"
#include "support/PulseAudioServer.h"

#include <QProcess>

using namespace hub_test;

namespace {

class RunProcess
{
public:
    RunProcess(const TestServer &server, const QString &home, const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(TC_MARKING_RUN_BIN));
        m_process.setArguments(QStringList{u"--server"_s, server.baseUrl(), u"--home"_s, home} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start();
    }
    ~RunProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }

    bool said(const QString &line) const { return m_lines.contains(line); }
    // The "STATE" lines, parsed.
    QList<QJsonObject> states() const
    {
        QList<QJsonObject> out;
        for (const QString &line : m_lines)
            if (line.startsWith(u"STATE "_s))
                out << QJsonDocument::fromJson(line.mid(6).toUtf8()).object();
        return out;
    }
    QString log() const { return m_lines.join(u'\n'); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QStringList m_lines;
};

QStringList texts(const QJsonArray &array, bool teacherOnly = false)
{
    QStringList out;
    for (const QJsonValue &value : array) {
        if (value.isString()) {
            out << value.toString();
            continue;
        }
        const QJsonObject row = value.toObject();
        if (!teacherOnly || row.value(u"teacher"_s).toString() == u"1"_s)
            out << row.value(u"item"_s).toString();
    }
    return out;
}

// The entries of child 1's last package that reached the server and the
// items of its marked JSON.
struct Received
{
    QStringList entries;
    QStringList items;
    QString score;
    int count = 0;
};

Received received(const TestServer &server)
{
    Received out;
    for (const auto &request : server.requests()) {
        if (!request.matches(kSubmit) || request.queryValue(u"studentId"_s) != u"1"_s)
            continue;
        ++out.count;
        const auto entries = ZipContents::read(request.body);
        if (!entries)
            continue;
        out.entries.clear();
        out.items.clear();
        for (const auto &entry : *entries) {
            out.entries << entry.name;
            if (entry.name != u"88.json"_s)
                continue;
            const QJsonObject answer =
                QJsonDocument::fromJson(entry.data).object().value(u"answerList"_s).toArray().at(0).toObject();
            for (const auto &item : answer.value(u"answerItemList"_s).toArray())
                out.items << item.toObject().value(u"answerItem"_s).toString();
            out.score = answer.value(u"studentScore"_s).toString();
        }
    }
    out.entries.sort();
    return out;
}

bool unfinished(const QString &name)
{
    return LeftoverFiles::isUnfinished(name.section(u'/', -1));
}

} // namespace

class TestKilledMarking : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PulseAudioServer> m_pulse;

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        if (PulseAudioServer::isInstalled()) {
            m_pulse = std::make_unique<PulseAudioServer>(m_dir.filePath(u"pa"_s));
            if (!m_pulse->isRunning())
                m_pulse.reset();
        }
    }

    void cleanupTestCase() { m_pulse.reset(); }

    void killedAndStartedAgain_data()
    {
        QTest::addColumn<QString>("point");
        // The teacher's items that must be there after the restart, as the
        // ends of their names; "?" before one: there or not, but whole.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("voice");
        QTest::newRow("during the download") << u"download"_s << QStringList() << false;
        QTest::newRow("after the flowers") << u"flowers"_s << QStringList() << false;
        QTest::newRow("after the typed comment") << u"text"_s << QStringList{u"画得真好"_s} << false;
        QTest::newRow("after the picture") << u"picture"_s << QStringList{u"画得真好"_s, u".cmimg"_s} << false;
        QTest::newRow("during a recording") << u"recording"_s << QStringList{u"画得真好"_s, u".cmimg"_s} << true;
        QTest::newRow("while it is encoded")
            << u"encoding"_s << QStringList{u"画得真好"_s, u".cmimg"_s, u"?.cmaud"_s} << true;
        QTest::newRow("after the voice comment")
            << u"voice"_s << QStringList{u"画得真好"_s, u".cmimg"_s, u".cmaud"_s} << true;
        QTest::newRow("during the upload") << u"upload"_s << QStringList{u"画得真好"_s, u".cmimg"_s} << false;
    }

    void killedAndStartedAgain()
    {
        QFETCH(QString, point);
        QFETCH(QStringList, items);
        QFETCH(bool, voice);
        if (voice && !m_pulse)
            QSKIP("no private sound server");

        TestServer server;
        QTemporaryDir home;
        const QJsonObject accepted{{u"errorCode"_s, u"0"_s}};
        server.route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"4"_s), handIn(u"3"_s, u"4"_s)}));
        server.route(kConfirm, TestServer::Action::json(accepted));
        QList<TestServer::Action> packages{TestServer::Action::bytes(answerPackage(u"1"_s)),
                                           TestServer::Action::bytes(answerPackage(u"2"_s)),
                                           TestServer::Action::bytes(answerPackage(u"3"_s))};
        if (point == u"download"_s)
            packages.prepend(TestServer::Action::trickle(20, answerPackage(u"1"_s), "application/octet-stream"));
        server.routeSequence(kDownload, packages);
        // The first upload is held until the run is killed.
        server.routeSequence(kSubmit,
                             {point == u"upload"_s ? TestServer::Action::silence() : TestServer::Action::json(accepted),
                              TestServer::Action::json(accepted)});

        {
            RunProcess run(server, home.path(),
                           QStringList{u"--stop-at"_s, point} + (voice ? QStringList{u"--voice"_s} : QStringList()));
            QTRY_VERIFY2_WITH_TIMEOUT(run.said(u"AT "_s + point) || run.process().state() == QProcess::NotRunning,
                                      qPrintable(run.log()), 60000);
            QVERIFY2(run.said(u"AT "_s + point), qPrintable(run.log()));
            if (point == u"upload"_s)
                QTRY_COMPARE_WITH_TIMEOUT(server.count(kSubmit), 1, 20000);
            run.process().kill(); // SIGKILL
            QVERIFY(run.process().waitForFinished(-1));
            QCOMPARE(run.process().exitStatus(), QProcess::CrashExit);
        }
        const int sentBeforeKill = server.count(kSubmit);

        // Started again: the hub opens on what the device holds.
        if (point != u"download"_s)
            server.route(kHandIn,
                         handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"5"_s)}));
        RunProcess again(server, home.path(), {u"--resume"_s});
        QVERIFY2(again.process().waitForFinished(-1), qPrintable(again.log()));
        QCOMPARE(again.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(again.process().exitCode() == 0, qPrintable(again.log()));
        const QList<QJsonObject> states = again.states();
        QVERIFY(!states.isEmpty());
        const QJsonObject state = states.first();

        // Nothing half-written is left anywhere.
        for (const QString &area : {u"marking"_s, u"child"_s, u"assignment"_s})
            for (const QString &name : texts(state.value(area).toArray()))
                QVERIFY2(!unfinished(name), qPrintable(area + u": "_s + name));

        if (point == u"download"_s) {
            // The cut-off download left no answers; fetched again, they are filed.
            QVERIFY(texts(state.value(u"filed"_s).toArray()).isEmpty());
            QVERIFY(again.said(u"AT fetched"_s));
            QCOMPARE(texts(states.last().value(u"filed"_s).toArray()), QStringList{u"答案1"_s});
            return;
        }

        // Her items, the same in the rows, the answers file and the folder.
        const QStringList rows = texts(state.value(u"rows"_s).toArray(), true);
        QStringList filed = texts(state.value(u"filed"_s).toArray());
        QCOMPARE(filed.value(0), u"答案1"_s);
        filed.removeFirst();
        QCOMPARE(filed, rows);
        QStringList files;
        for (const QString &name : texts(state.value(u"marking"_s).toArray()))
            if (name.contains(u'/'))
                files << name;
        QStringList itemFiles;
        for (const QString &item : rows)
            if (item.contains(u'/'))
                itemFiles << item;
        itemFiles.sort();
        for (const QString &file : std::as_const(itemFiles))
            QVERIFY2(files.contains(file), qPrintable(file));
        // Killed while the voice was filed, its whole file may lie there
        // without its item; it is never sent.
        if (point != u"encoding"_s)
            QCOMPARE(files, itemFiles);
        for (const QString &want : items) {
            const bool optional = want.startsWith(u'?');
            const QString end = optional ? want.mid(1) : want;
            const int found = int(
                std::count_if(rows.cbegin(), rows.cend(), [&end](const QString &item) { return item.endsWith(end); }));
            QVERIFY2(found == 1 || (optional && found == 0), qPrintable(want + u" in "_s + rows.join(u',')));
        }
        int required = 0, optional = 0;
        for (const QString &want : items)
            (want.startsWith(u'?') ? optional : required) += 1;
        QVERIFY2(rows.size() >= required && rows.size() <= required + optional, qPrintable(rows.join(u',')));
        // The flowers were kept at the tap.
        QCOMPARE(state.value(u"score"_s).toString(), u"3"_s);

        // Sent back: exactly those items, her files and the marked answer.
        QVERIFY2(again.said(u"AT sent"_s), qPrintable(again.log()));
        QCOMPARE(server.count(kSubmit), sentBeforeKill + 1);
        const Received sent = received(server);
        QCOMPARE(sent.items, QStringList{u"答案1"_s} + rows);
        QCOMPARE(sent.score, u"3"_s);
        QStringList expectedEntries{u"88.json"_s};
        for (const QString &file : std::as_const(itemFiles))
            expectedEntries << u"/"_s + file;
        expectedEntries.sort();
        QCOMPARE(sent.entries, expectedEntries);
    }
};

QTEST_MAIN(TestKilledMarking)
#include "tst_killedmarking.moc"
