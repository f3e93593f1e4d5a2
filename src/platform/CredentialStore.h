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
//
// What the store holds counts only once a password was written to it
// whole: from the start of any write (emptying included) until a password
// has been written, a read gives "". So a password that could not be
// removed (a keyring that refuses the deletion) is never read back, in
// this run or the next: a mark in the user defaults says so.
class CredentialStore
{
public:
    // The password; "" when none is stored or the store cannot be read.
    using ReadCallback = std::function<void(const QString &password)>;
    using WriteCallback = std::function<void(bool ok)>;

    virtual ~CredentialStore() = default;

    void readPassword(ReadCallback done, const QObject *guard = nullptr);
    // Stores the password; the empty text empties the store.
    void writePassword(const QString &password, WriteCallback done = {}, const QObject *guard = nullptr);
    void clearPassword(WriteCallback done = {}, const QObject *guard = nullptr)
    {
        writePassword(QString(), std::move(done), guard);
    }

    // The user defaults key of the mark: set while what the store holds
    // does not count.
    static QString voidKey();

    // The app's store: the system keychain unless a test put another one.
    static CredentialStore &shared();
    // Replaces the app's store (tests inject an in-memory one); null puts
    // the system keychain back.
    static void setShared(std::unique_ptr<CredentialStore> store);

protected:
    // The store itself, with the same promises (asynchronous, in order);
    // no guard: the callback always runs.
    virtual void readStored(ReadCallback done) = 0;
    virtual void writeStored(const QString &password, WriteCallback done) = 0;
};
