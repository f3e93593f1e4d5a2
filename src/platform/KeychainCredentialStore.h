#pragma once
#include "CredentialStore.h"

// The credential store in the system keychain (the desktop's Secret
// Service through QtKeychain), one item under a fixed name. There is no
// plain-text fallback: without a keychain nothing is stored and a read
// gives "".
class KeychainCredentialStore : public CredentialStore
{
public:
    // `service` names the keychain entry's owner (the bundle name by default).
    explicit KeychainCredentialStore(const QString &service = QString());

    QString service() const { return m_service; }
    static QString itemKey();

protected:
    void readStored(ReadCallback done) override;
    void writeStored(const QString &password, StoredCallback done) override;

private:
    QString m_service;
};
