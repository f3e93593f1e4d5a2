#pragma once
#include <QSet>
#include <QtGlobal>
#include <atomic>
#include <mutex>

// What a stream relay's cut stops at once, from its owner's thread, while
// the relay's own thread may be busy: its port and the player's connections
// are shut down at the system, so that no later connection is taken and
// nothing more reaches the player, and no request goes to an origin after
// it. Each socket is shut down through a descriptor of the gate's own (a
// duplicate), so that a descriptor the relay's thread has closed meanwhile,
// and another socket that took its number, is never touched.
class StreamRelayGate
{
public:
    StreamRelayGate() = default;
    ~StreamRelayGate();
    Q_DISABLE_COPY_MOVE(StreamRelayGate)

    bool isCut() const { return m_cut.load(std::memory_order_acquire); }
    // From any thread; returns at once.
    void cut();
    // Takes a socket (by its descriptor) to shut down at a cut: the gate's
    // own descriptor for it, for close(); -1 once cut (then it is shut down
    // already) or when there is no descriptor to spare: then the socket is
    // not to be used.
    int open(qintptr descriptor);
    // The socket is done with (its own descriptor may be closed already).
    void close(int own);
    // Runs `send` unless cut, a cut waiting for it meanwhile; whether it
    // ran. For what must not go out after a cut has returned.
    template <typename Send> bool unlessCut(Send &&send)
    {
        const std::lock_guard lock(m_mutex);
        if (isCut())
            return false;
        send();
        return true;
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_cut{false};
    QSet<int> m_own; // the gate's duplicates of open sockets' descriptors
};
