#pragma once
#include <QtGlobal>
#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process can grow past `bytes`: writes
// fail as they do on a full disk (EFBIG instead of ENOSPC, the same for the
// code under test). Pipes and sockets are not affected, so the test's own
// output still reaches the runner. Keep its scope to the step that must fail.
class FullDisk
{
public:
    explicit FullDisk(qint64 bytes = 0);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};
