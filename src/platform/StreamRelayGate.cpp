#include "StreamRelayGate.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

StreamRelayGate::~StreamRelayGate()
{
    for (const int own : std::as_const(m_own))
        ::close(own);
}

void StreamRelayGate::cut()
{
    const std::lock_guard lock(m_mutex);
    if (isCut())
        return;
    m_cut.store(true, std::memory_order_release);
    // A listening socket takes no more connections (they are refused); a
    // connection sends and takes nothing more (its peer reads its end).
    for (const int own : std::as_const(m_own))
        ::shutdown(own, SHUT_RDWR);
}

int StreamRelayGate::open(qintptr descriptor)
{
    const std::lock_guard lock(m_mutex);
    if (isCut()) {
        ::shutdown(int(descriptor), SHUT_RDWR);
        return -1;
    }
    const int own = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
    if (own >= 0)
        m_own.insert(own);
    return own;
}

void StreamRelayGate::close(int own)
{
    const std::lock_guard lock(m_mutex);
    if (m_own.remove(own))
        ::close(own);
}
