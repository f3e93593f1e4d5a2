#include "MemoryCredentialStore.h"
#include "Dispatch.h"

void MemoryCredentialStore::readStored(ReadCallback done)
{
    // The value at the time of the call, like a queued keychain job.
    Dispatch::onMain([done, password = m_password] { done(password); });
}

void MemoryCredentialStore::writeStored(const QString &password, WriteCallback done)
{
    ++m_writes;
    const bool ok = !(password.isEmpty() && m_emptyingFails);
    if (ok)
        m_password = password;
    Dispatch::onMain([done, ok] { done(ok); });
}
