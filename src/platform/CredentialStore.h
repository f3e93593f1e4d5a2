#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The secure credential store: keeps the remembered password of the
// device (one for the device, not per user). The password never goes to
// a plain file, the user defaults or the log.
//
// Calls are asynchronous: the callback runs later on the main thread,
// never inside the call. With a `guard`, the callback is dropped when the
// guard is gone by then. Calls are carried out in the order they are made,
// so a read after a write sees the written value.
class CredentialStore
{
public:
    // The password; "" when none is stored or the store cannot be read.
    using ReadCallback = std::function<void(const QString &password)>;
    using WriteCallback = std::function<void(bool ok)>;

    virtual ~CredentialStore() = default;

    virtual void readPassword(ReadCallback done, const QObject *guard = nullptr) = 0;
    // Stores the password; the empty text empties the store.
    virtual void writePassword(const QString &password, WriteCallback done = {}, const QObject *guard = nullptr) = 0;
    void clearPassword(WriteCallback done = {}, const QObject *guard = nullptr)
    {
        writePassword(QString(), std::move(done), guard);
    }

    // The app's store: the system keychain unless a test put another one.
    static CredentialStore &shared();
    // Replaces the app's store (tests inject an in-memory one); null puts
    // the system keychain back.
    static void setShared(std::unique_ptr<CredentialStore> store);
};
