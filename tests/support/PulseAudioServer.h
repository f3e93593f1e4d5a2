#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>

// A private PulseAudio server for tests that record or play sound.
//
// It runs under a folder of the test's own (its socket, state and config all
// live there), with a null sink as the default output and two inputs: a
// steady 440 Hz tone and digital silence; the constructor's choice is the
// default input. Both inputs are pipe sources that this object feeds in real
// time, 10 ms at a time, from a thread of its own: the server's generated
// sources ("module-sine-source", "module-null-source") hand their sound over
// in 2-second blocks to clients that cannot ask for a latency, as Qt 6.4's
// sound engine cannot, which no recording test could time. The constructor points this process at the server
// (PULSE_SERVER), so build it before anything asks QMediaDevices for a device: Qt's sound engine connects once per
// process, so keep one server for the whole test program (initTestCase / cleanupTestCase). The destructor stops the
// server by its pid; should the test die first, the server goes with it.
//
//     if (!PulseAudioServer::isInstalled())
//         QSKIP("pulseaudio is not installed");
//     m_pulse = std::make_unique<PulseAudioServer>(m_dir.path());
//     QVERIFY2(m_pulse->isRunning(), qPrintable(m_pulse->errorString()));
class PulseAudioServer
{
public:
    enum class Source {
        Sine,      // a steady tone, amplitude 8000 of 32767
        Silence,   // digital silence
        Generated, // the server's own "module-sine-source" at 440 Hz: hands a new stream 4 s of
                   // sound two seconds after its start, then 2 s every 2 s (as some real inputs
                   // hand over large blocks)
    };

    // Whether the pulseaudio and pactl programs are there.
    static bool isInstalled();

    // Starts the server in `folder` (created when missing; keep it short, the
    // socket path must fit in 108 bytes) and waits until it answers.
    explicit PulseAudioServer(const QString &folder, Source defaultSource = Source::Sine, int sineFrequency = 440);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }
    qint64 pid() const;
    // "unix:<folder>/native", as PULSE_SERVER takes it.
    QString serverAddress() const;

    // Makes the sine or the silent source the default input. Qt 6.4's sound
    // engine does not follow the change; in this process pick the other
    // source from QMediaDevices::audioInputs() by its id (sourceName()).
    bool setDefaultSource(Source source);
    // Runs pactl against this server; the exit code, its output in `output`.
    int pactl(const QStringList &arguments, QString *output = nullptr) const;

    static QString sourceName(Source source);

    void stop();

private:
    bool waitUntilAnswering();
    void feed(int frequency);

    QString m_folder;
    QProcess m_process;
    QString m_error;
    QByteArray m_previousServer;
    bool m_hadPreviousServer = false;
    bool m_pointedAt = false; // PULSE_SERVER names this server
    std::atomic<bool> m_feeding{false};
    std::thread m_feeder;
};
