#include "PulseAudioServer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString program(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// The server's environment: every place it reads or writes lies in `folder`.
QProcessEnvironment serverEnvironment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        env.insert(QString::fromLatin1(name), folder);
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

} // namespace

bool PulseAudioServer::isInstalled()
{
    return !program("pulseaudio").isEmpty() && !program("pactl").isEmpty();
}

QString PulseAudioServer::sourceName(Source source)
{
    switch (source) {
    case Source::Sine:
        return QStringLiteral("tc_sine");
    case Source::Silence:
        return QStringLiteral("tc_silence");
    case Source::Generated:
        break;
    }
    return QStringLiteral("tc_generated");
}

PulseAudioServer::PulseAudioServer(const QString &folder, Source defaultSource, int sineFrequency)
    : m_folder(QDir(folder).absolutePath())
{
    if (!isInstalled()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return;
    }
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("cannot create %1").arg(m_folder);
        return;
    }
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = QDir(m_folder).filePath(QStringLiteral("native"));
    if (socket.toLocal8Bit().size() >= 108) {
        m_error = QStringLiteral("socket path too long: %1").arg(socket);
        return;
    }

    auto fifo = [this](Source source) { return QDir(m_folder).filePath(sourceName(source) + u".fifo"_s); };
    const QString script = QDir(m_folder).filePath(QStringLiteral("server.pa"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1").arg(script);
        return;
    }
    const QString pipe =
        u"load-module module-pipe-source source_name=%1 file=%2 format=s16le rate=44100 channels=2\n"_s;
    const QString text =
        u"load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"_s.arg(socket) +
        u"load-module module-null-sink sink_name=tc_speaker\n"_s +
        pipe.arg(sourceName(Source::Sine), fifo(Source::Sine)) +
        pipe.arg(sourceName(Source::Silence), fifo(Source::Silence)) +
        u"load-module module-sine-source source_name=%1 frequency=440\n"_s.arg(sourceName(Source::Generated)) +
        u"set-default-sink tc_speaker\n"_s + u"set-default-source %1\n"_s.arg(sourceName(defaultSource));
    file.write(text.toUtf8());
    file.close();

    m_process.setProcessEnvironment(serverEnvironment(m_folder));
    m_process.setWorkingDirectory(m_folder);
    m_process.setStandardOutputFile(QDir(m_folder).filePath(QStringLiteral("server.log")));
    m_process.setStandardErrorFile(QDir(m_folder).filePath(QStringLiteral("server.log")), QIODevice::Append);
    // The server ends with this process, even when a test crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(program("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("-F"), script, QStringLiteral("--daemonize=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=warning")});
    // No limits of their own here: a busy machine may take long to start it
    // (the suite's time-out ends a test that waits for ever).
    if (!m_process.waitForStarted(-1)) {
        m_error = QStringLiteral("pulseaudio did not start: %1").arg(m_process.errorString());
        return;
    }
    if (!waitUntilAnswering()) {
        QFile log(QDir(m_folder).filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("pulseaudio does not answer: %1").arg(QString::fromLocal8Bit(log.readAll()));
        stop();
        return;
    }
    m_feeding = true;
    m_feeder = std::thread([this, sineFrequency] { feed(sineFrequency); });
    m_hadPreviousServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
    m_pointedAt = true;
}

PulseAudioServer::~PulseAudioServer()
{
    stop();
}

bool PulseAudioServer::isRunning() const
{
    return m_process.state() == QProcess::Running && m_error.isEmpty();
}

qint64 PulseAudioServer::pid() const
{
    return m_process.processId();
}

QString PulseAudioServer::serverAddress() const
{
    return QStringLiteral("unix:") + QDir(m_folder).filePath(QStringLiteral("native"));
}

int PulseAudioServer::pactl(const QStringList &arguments, QString *output) const
{
    QProcess p;
    QProcessEnvironment env = serverEnvironment(m_folder);
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program("pactl"), arguments);
    if (!p.waitForFinished(-1))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool PulseAudioServer::setDefaultSource(Source source)
{
    return pactl({QStringLiteral("set-default-source"), sourceName(source)}) == 0;
}

bool PulseAudioServer::waitUntilAnswering()
{
    for (;;) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (QFile::exists(QDir(m_folder).filePath(QStringLiteral("native"))) && pactl({QStringLiteral("info")}) == 0)
            return true;
        QThread::msleep(50);
    }
}

void PulseAudioServer::feed(int frequency)
{
    // The server opens its pipes when it loads the sources; a full pipe (no
    // one recording) drops the piece instead of waiting.
    const QByteArray tonePath = QFile::encodeName(QDir(m_folder).filePath(sourceName(Source::Sine) + u".fifo"_s));
    const QByteArray quietPath = QFile::encodeName(QDir(m_folder).filePath(sourceName(Source::Silence) + u".fifo"_s));
    const int tone = ::open(tonePath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int quiet = ::open(quietPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    constexpr int kFrames = 441; // 10 ms
    std::vector<qint16> toneChunk(kFrames * 2), quietChunk(kFrames * 2, 0);
    qint64 frame = 0;
    auto next = std::chrono::steady_clock::now();
    while (m_feeding.load()) {
        for (int i = 0; i < kFrames; ++i, ++frame)
            toneChunk[2 * i] = toneChunk[2 * i + 1] =
                qint16(std::lround(8000 * std::sin(2 * M_PI * frequency * double(frame) / 44100.0)));
        if (tone >= 0) [[maybe_unused]]
            auto n = ::write(tone, toneChunk.data(), toneChunk.size() * 2);
        if (quiet >= 0) [[maybe_unused]]
            auto n = ::write(quiet, quietChunk.data(), quietChunk.size() * 2);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    if (tone >= 0)
        ::close(tone);
    if (quiet >= 0)
        ::close(quiet);
}

void PulseAudioServer::stop()
{
    m_feeding = false;
    if (m_feeder.joinable())
        m_feeder.join();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate(); // SIGTERM to the server's own pid
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(-1);
        }
    }
    if (m_pointedAt) {
        if (m_hadPreviousServer)
            qputenv("PULSE_SERVER", m_previousServer);
        else
            qunsetenv("PULSE_SERVER");
        m_pointedAt = false;
    }
}
