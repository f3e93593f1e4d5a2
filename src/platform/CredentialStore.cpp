#include "CredentialStore.h"
#include "KeychainCredentialStore.h"

namespace {
std::unique_ptr<CredentialStore> &sharedStore()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}
} // namespace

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
