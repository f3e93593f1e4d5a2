#include "MemoryCredentialStore.h"
#include "Dispatch.h"

#include <QPointer>

namespace {

void answer(std::function<void()> fn, const QObject *guard)
{
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    Dispatch::onMain([weak, guarded, fn = std::move(fn)] {
        if (guarded && !weak)
            return;
        fn();
    });
}

} // namespace

void MemoryCredentialStore::readPassword(ReadCallback done, const QObject *guard)
{
    // The value at the time of the call, like a queued keychain job.
    const QString password = m_password;
    if (done)
        answer([done, password] { done(password); }, guard);
}

void MemoryCredentialStore::writePassword(const QString &password, WriteCallback done, const QObject *guard)
{
    m_password = password;
    ++m_writes;
    if (done)
        answer([done] { done(true); }, guard);
}
