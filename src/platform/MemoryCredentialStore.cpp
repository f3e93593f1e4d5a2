/*
 * Test store whose calls either run at once or wait while paused; each answer is dispatched to the
 * main thread and counted until it has run.
 */
#include "MemoryCredentialStore.h"
#include "Dispatch.h"

void MemoryCredentialStore::setPaused(bool paused)
{
    m_paused = paused;
    // m_paused is checked again on every pass, so a call that pauses the store stops the calls
    // behind it.
    while (!m_paused && !m_waiting.isEmpty())
        m_waiting.takeFirst()();
}

void MemoryCredentialStore::carryOut(std::function<void()> call)
{
    if (m_paused)
        m_waiting << std::move(call);
    else
        call();
}

void MemoryCredentialStore::answer(std::function<void()> answer)
{
    // The shared counter rises before dispatch and falls only after the answer has run, so isIdle
    // stays false while the answer, and anything it calls, is still on its way.
    ++*m_answering;
    Dispatch::onMain([answering = m_answering, answer = std::move(answer)] {
        answer();
        --*answering;
    });
}

void MemoryCredentialStore::readStored(ReadCallback done)
{
    carryOut([this, done = std::move(done)] {
        // The value at the time the call is carried out, like a queued
        // keychain job.
        answer([done, password = m_password] { done(password); });
    });
}

void MemoryCredentialStore::writeStored(const QString &password, StoredCallback done)
{
    carryOut([this, password, done = std::move(done)] {
        ++m_writes;
        // An empty write fails only when emptying is set to fail; the password is then kept, and
        // the write still counts in m_writes.
        const bool ok = !(password.isEmpty() && m_emptyingFails);
        if (ok)
            m_password = password;
        answer([done, ok] { done(ok); });
    });
}
