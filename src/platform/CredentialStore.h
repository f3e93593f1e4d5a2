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
// What the store holds counts only once the last write started has put a
// password in it whole: from the start of any write (emptying included)
// until then, a read gives "". So a password that could not be removed (a
// keyring that refuses the deletion) is never read back, in this run or
// the next: a mark in the user defaults, saved before the write begins,
// says so.
class CredentialStore
{
public:
    // How a write ended.
    enum class Outcome {
        Stored, // written; the empty text: the store emptied
        // The store refused (or a password was not stored for want of the
        // mark); what it holds is not read back, in this run or the next.
        Refused,
        // The store refused and the mark could not be saved (a home that
        // cannot be written): this run does not read back what the store
        // holds, the next start may.
        RefusedUnmarked,
    };

    // The password; "" when none is stored or the store cannot be read.
    using ReadCallback = std::function<void(const QString &password)>;
    using WriteCallback = std::function<void(Outcome outcome)>;

    CredentialStore();
    virtual ~CredentialStore() = default;

    void readPassword(ReadCallback done, const QObject *guard = nullptr);
    // Stores the password; the empty text empties the store. A password is
    // put in the store only once the mark is on disk; without it the store
    // is emptied instead (and the answer is not Stored).
    void writePassword(const QString &password, WriteCallback done = {}, const QObject *guard = nullptr);
    void clearPassword(WriteCallback done = {}, const QObject *guard = nullptr)
    {
        writePassword(QString(), std::move(done), guard);
    }
    // Puts `password` in place of the remembered one; when none counts,
    // none stays none (the answer is then Stored). What the store holds
    // stops counting before this returns, so that a replacement cut short
    // leaves no stale password counting. Like a write, it empties the store
    // when the mark cannot be saved.
    void replacePassword(const QString &password, WriteCallback done = {}, const QObject *guard = nullptr);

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
    using StoredCallback = std::function<void(bool ok)>;
    virtual void readStored(ReadCallback done) = 0;
    virtual void writeStored(const QString &password, StoredCallback done) = 0;

private:
    // What the answers still to come share with the store (they may
    // outlive it): the number of writes started.
    struct State
    {
        quint64 writesStarted = 0;
    };

    // Sets the mark for a write about to start (`marked`: whether it was
    // saved); the write's number.
    quint64 beginWrite(bool &marked);
    StoredCallback writeEnded(quint64 write, bool storing, bool marked, WriteCallback done, const QObject *guard);
    void emptyInstead(WriteCallback done, const QObject *guard);

    std::shared_ptr<State> m_state;
};
