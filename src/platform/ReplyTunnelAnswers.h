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
// pass `headLimit`. Where the network layer would read an answer otherwise
// than followed here, or in a way that depends on how its bytes arrive, the
// answer is refused: a chunk's size line other than hexadecimal digits (a
// number below 2^63), blanks, an extension after ';' and CRLF; a chunk's
// data not followed by CRLF; more than `interimLimit` interim answers
// (100 Continue) before one request's answer.
class ReplyTunnelAnswers
{
public:
    ReplyTunnelAnswers(qsizetype headLimit, int interimLimit) : m_headLimit(headLimit), m_interimLimit(interimLimit) {}

    // A request went on to the host; `head`: it asked for the head only.
    void expect(bool head) { m_headOnly.append(head); }

    // Takes the next bytes of the host's answers as they come, and says how
    // many of them may go on: all, or those before the byte that breaks the
    // bound or frames an answer as refused above (nothing from it on should
    // go on, then or later).
    qsizetype take(QByteArrayView data);
    // Why take() refused, for the log.
    const char *refusal() const { return m_refusal; }

private:
    // Status, Headers: an answer's head. Body: a body of known length.
    // ChunkLine, ChunkData, ChunkEnd: a chunk's size line, its data, the
    // CRLF after it. Trailer: the lines after the last chunk. ToClose: a
    // body that ends with the connection, or bytes the network layer takes
    // for no answer (it fails on them and closes).
    enum class State { Status, Headers, Body, ChunkLine, ChunkData, ChunkEnd, Trailer, ToClose };
    // Of a chunk's size line: its digits, the blanks after them, an extension.
    enum class SizePart { Digits, Blanks, Extension };
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    void enter(State state, qint64 left = 0);
    bool refuse(const char *why);
    bool takeLineByte(char c);
    bool takeSizeByte(char c);
    bool headEnded();
    static std::optional<int> statusOf(QByteArray line);
    static std::optional<Fields> fieldsOf(QByteArrayView head);

    const qsizetype m_headLimit;
    const int m_interimLimit;
    State m_state = State::Status;
    QByteArray m_line;         // of a head: the whole head after its status line
    qsizetype m_lineBytes = 0; // of the head, size line or lines after the last chunk so far
    qint64 m_left = 0;
    int m_status = 0;
    int m_interim = 0;  // interim answers before the answer to come
    quint64 m_size = 0; // of the size line so far
    bool m_sizeDigits = false;
    bool m_sizeCr = false; // the line's CR came, its LF is next
    SizePart m_sizePart = SizePart::Digits;
    const char *m_refusal = nullptr;
    QList<bool> m_headOnly; // of the requests still to be answered
};
