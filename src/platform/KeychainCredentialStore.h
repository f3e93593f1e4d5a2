#pragma once
#include "CredentialStore.h"

// The credential store in the system keychain (the desktop's Secret
// Service through QtKeychain), one item under a fixed name. There is no
// plain-text fallback: without a keychain nothing is stored and a read
// gives "".
//
// A read never asks the keychain to unlock: an item that the Secret
// Service holds in locked collections only reads as "" (its unlock prompt
// could lie hidden under the app's window and take the keyboard).
class KeychainCredentialStore : public CredentialStore
{
public:
    // `service` names the keychain entry's owner (the bundle name by default).
    explicit KeychainCredentialStore(const QString &service = QString());
    ~KeychainCredentialStore() override;

    QString service() const { return m_service; }
    static QString itemKey();

protected:
    void readStored(ReadCallback done) override;
    void writeStored(const QString &password, StoredCallback done) override;

private:
    struct Queue;
    // Runs `call` once the calls before it have ended; it says so through
    // the function it is given.
    void enqueue(std::function<void(std::function<void()> ended)> call);

    QString m_service;
    std::shared_ptr<Queue> m_queue;
};
