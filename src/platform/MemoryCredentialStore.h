#pragma once
#include "CredentialStore.h"

#include <QList>
#include <memory>

// A credential store kept in memory only (tests). Answers asynchronously
// on the main thread like the keychain does.
class MemoryCredentialStore : public CredentialStore
{
public:
    MemoryCredentialStore() = default;
    // A store that holds `password` already (a keyring kept from a run
    // before).
    explicit MemoryCredentialStore(const QString &password) : m_password(password) {}

    // What is stored now, for tests ("" when empty).
    QString storedPassword() const { return m_password; }
    int writeCount() const { return m_writes; }
    // A store that refuses to empty itself (a keyring that cannot be
    // written): the password stays, and the write answers false.
    void setEmptyingFails(bool fails) { m_emptyingFails = fails; }
    // A paused store (a keyring daemon that is stopped) carries out no call
    // until it goes on; then it carries out those made meanwhile, in order.
    void setPaused(bool paused);
    // Every call made to it has been carried out and answered, and so has
    // every call those answers made.
    bool isIdle() const { return m_waiting.isEmpty() && *m_answering == 0; }

protected:
    void readStored(ReadCallback done) override;
    void writeStored(const QString &password, StoredCallback done) override;

private:
    void carryOut(std::function<void()> call);
    void answer(std::function<void()> answer);

    QString m_password;
    int m_writes = 0;
    bool m_emptyingFails = false;
    bool m_paused = false;
    QList<std::function<void()>> m_waiting;
    std::shared_ptr<int> m_answering = std::make_shared<int>(0); // answers on their way
};
