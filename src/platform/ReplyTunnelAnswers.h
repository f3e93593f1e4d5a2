#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QtGlobal>

#include <optional>

// Whether `text` is an HTTP token (a method, a header's name).
bool httpToken(QByteArrayView text);

// The host's answers on one of the reply tunnel's connections, followed as
// the network layer reads them: where each head ends, and how much body
// comes after it (none, a length, chunks, or all up to the close). The
// network layer keeps a head, a chunk's size line and the lines after the
// last chunk whole and without a limit of its own; here none of them may
// pass `headLimit`.
class ReplyTunnelAnswers
{
public:
    explicit ReplyTunnelAnswers(qsizetype headLimit) : m_headLimit(headLimit) {}

    // A request went on to the host; `head`: it asked for the head only.
    void expect(bool head) { m_headOnly.append(head); }

    // Takes the next bytes of the host's answers as they come; false once
    // they break the bound (nothing of them should then go on).
    bool take(QByteArrayView data);

private:
    // Status, Headers: an answer's head. Body: a body of known length.
    // ChunkLine, ChunkData, ChunkEnd: a chunk's size line, its data, the
    // two bytes after it. Trailer: the lines after the last chunk.
    // ToClose: a body that ends with the connection, or bytes the network
    // layer takes for no answer (it fails on them and closes).
    enum class State { Status, Headers, Body, ChunkLine, ChunkData, ChunkEnd, Trailer, ToClose };
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    void enter(State state, qint64 left = 0);
    void takeLineByte(char c);
    void headEnded();
    static std::optional<int> statusOf(QByteArray line);
    static std::optional<Fields> fieldsOf(QByteArrayView head);

    const qsizetype m_headLimit;
    State m_state = State::Status;
    QByteArray m_line;         // of a head: the whole head after its status line
    qsizetype m_lineBytes = 0; // of the head, size line or lines after the last chunk so far
    qint64 m_left = 0;
    int m_status = 0;
    QList<bool> m_headOnly; // of the requests still to be answered
};
