#pragma once
#include "CredentialStore.h"

// A credential store kept in memory only (tests). Answers asynchronously
// on the main thread like the keychain does.
class MemoryCredentialStore : public CredentialStore
{
public:
    void readPassword(ReadCallback done, const QObject *guard = nullptr) override;
    void writePassword(const QString &password, WriteCallback done = {}, const QObject *guard = nullptr) override;

    // What is stored now, for tests ("" when empty).
    QString storedPassword() const { return m_password; }
    int writeCount() const { return m_writes; }

private:
    QString m_password;
    int m_writes = 0;
};
