#pragma once
#include <QObject>
#include <QString>

class QAudioSink;

// Plays a voice message: the AMR file is decoded on a worker thread and the
// samples go to the default speaker. One voice at a time; playing another
// stops the first. Without a speaker play() fails with the message to show.
class ImVoicePlayer : public QObject
{
    Q_OBJECT
public:
    explicit ImVoicePlayer(QObject *parent = nullptr);
    ~ImVoicePlayer() override;

    bool play(const QString &amrPath, QString *error);
    void stop();
    bool isPlaying() const { return !m_path.isEmpty(); }
    QString currentPath() const { return m_path; }

    static QString noSpeakerMessage() { return QStringLiteral("没有可用的扬声器"); }

Q_SIGNALS:
    void started(const QString &path);
    void finished(const QString &path);
    void failed(const QString &message);

private:
    void startSink(const QByteArray &pcm);
    void release();

    QString m_path;
    int m_generation = 0;
    QAudioSink *m_sink = nullptr;
};
