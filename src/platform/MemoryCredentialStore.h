#pragma once
#include "CredentialStore.h"

// A credential store kept in memory only (tests). Answers asynchronously
// on the main thread like the keychain does.
class MemoryCredentialStore : public CredentialStore
{
public:
    // What is stored now, for tests ("" when empty).
    QString storedPassword() const { return m_password; }
    int writeCount() const { return m_writes; }
    // A store that refuses to empty itself (a keyring that cannot be
    // written): the password stays, and the write answers false.
    void setEmptyingFails(bool fails) { m_emptyingFails = fails; }

protected:
    void readStored(ReadCallback done) override;
    void writeStored(const QString &password, WriteCallback done) override;

private:
    QString m_password;
    int m_writes = 0;
    bool m_emptyingFails = false;
};
