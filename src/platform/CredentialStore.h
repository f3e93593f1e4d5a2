#pragma once
#include <QObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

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
// says so. A change of the password on its way to the server sets the
// mark too (beginPasswordChange).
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
    // A change of the sign-in password sent to the server, which may take
    // it whatever becomes of the answer (the app may end first). From the
    // start of the change until its answer, what the store holds does not
    // count, in this run or the next, so no start signs in with a password
    // that may be stale; when the mark cannot be saved the store is emptied
    // instead. The answer settles it: accepted, the new password takes the
    // place of the remembered one (none stays none); refused, or known not
    // to have reached the server, the remembered one counts again; with no
    // answer at all, it stays as it is, not counting. A write started
    // meanwhile (a sign-in, a log-out) decides instead. Changes that overlap
    // are settled together once the last has its answer, the last one
    // accepted giving the password.
    class PasswordChange
    {
        friend class CredentialStore;
        std::weak_ptr<void> m_store; // the store it began in
    };
    PasswordChange beginPasswordChange();
    void passwordChangeAccepted(const PasswordChange &change, const QString &password, WriteCallback done = {});
    void passwordChangeRefused(const PasswordChange &change);
    void passwordChangeUnanswered(const PasswordChange &change);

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
        quint64 storing = 0; // the write started last, while it puts a password in the store
        // The password changes begun and not yet settled, and what they
        // share: whether what the store holds would count but for them,
        // the writes started before them, the last accepted one's
        // password, and whether one of them never had its answer.
        int changesOpen = 0;
        bool countsUnderChange = false;
        quint64 changeWrite = 0;
        std::optional<QString> changedTo;
        bool changeUnanswered = false;
        QList<WriteCallback> changeDone; // the answers of the accepted ones
    };

    // Sets the mark for a write about to start (`marked`: whether it was
    // saved; `storing`: it puts a password in the store); the write's
    // number.
    quint64 beginWrite(bool &marked, bool storing);
    StoredCallback writeEnded(quint64 write, bool storing, bool marked, WriteCallback done, const QObject *guard);
    void emptyInstead(WriteCallback done, const QObject *guard);
    // The write started last has put a password in the store whole.
    static void counts(State &state);
    // Ends one change; `accepted` holds the new password of an accepted one.
    void settleChange(const PasswordChange &change, const std::optional<QString> &accepted, bool unanswered,
                      WriteCallback done);
    // Puts `password` in place of a remembered one that counted.
    void replaceStored(const QString &password, WriteCallback done);

    std::shared_ptr<State> m_state;
};
