#include "CredentialStore.h"
#include "KeychainCredentialStore.h"
#include "UserDefaults.h"

#include <QPointer>

namespace {
std::unique_ptr<CredentialStore> &sharedStore()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}
bool isVoid()
{
    return UserDefaults::standard().value(CredentialStore::voidKey()).toBool();
}

void setVoid(bool isVoid)
{
    UserDefaults &defaults = UserDefaults::standard();
    if (isVoid)
        defaults.setValue(CredentialStore::voidKey(), true);
    else
        defaults.remove(CredentialStore::voidKey());
    defaults.synchronize();
}

} // namespace

QString CredentialStore::voidKey()
{
    return QStringLiteral("rememberedPasswordVoid");
}

void CredentialStore::readPassword(ReadCallback done, const QObject *guard)
{
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    // The mark is read when the answer comes: the writes before this read
    // have ended by then.
    readStored([done = std::move(done), weak, guarded](const QString &password) {
        if ((guarded && !weak) || !done)
            return;
        done(isVoid() ? QString() : password);
    });
}

void CredentialStore::writePassword(const QString &password, WriteCallback done, const QObject *guard)
{
    // Until this write has ended well, nothing the store holds counts.
    if (!isVoid())
        setVoid(true);
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    const bool storing = !password.isEmpty();
    writeStored(password, [done = std::move(done), weak, guarded, storing](bool ok) {
        if (ok && storing)
            setVoid(false);
        if ((guarded && !weak) || !done)
            return;
        done(ok);
    });
}

CredentialStore &CredentialStore::shared()
{
    auto &store = sharedStore();
    if (!store)
        store = std::make_unique<KeychainCredentialStore>();
    return *store;
}

void CredentialStore::setShared(std::unique_ptr<CredentialStore> store)
{
    sharedStore() = std::move(store);
}
