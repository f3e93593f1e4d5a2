#include "CredentialStore.h"
#include "KeychainCredentialStore.h"
#include "UserDefaults.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCredentials, "tc.platform.credentials")

namespace {

std::unique_ptr<CredentialStore> &sharedStore()
{
    static std::unique_ptr<CredentialStore> store;
    return store;
}

bool isVoid()
{
    return UserDefaults::standard().value(CredentialStore::voidKey()).toBool();
}

// Whether the mark reached the disk, as read back from it: a disk that
// fills up may cut the file short without the save failing.
bool setVoid(bool isVoid)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString key = CredentialStore::voidKey();
    const bool saved = isVoid ? defaults.setValue(key, true) && defaults.savedText(key) == QLatin1String("true")
                              : defaults.remove(key) && defaults.savedText(key).isEmpty();
    if (!saved)
        qCWarning(lcCredentials) << "the remembered password's mark could not be saved";
    return saved;
}

// Runs `done` unless its guard is gone.
void answerWrite(const CredentialStore::WriteCallback &done, const QPointer<const QObject> &guard, bool guarded,
                 CredentialStore::Outcome outcome)
{
    if ((guarded && !guard) || !done)
        return;
    done(outcome);
}

} // namespace

CredentialStore::CredentialStore() : m_state(std::make_shared<State>())
{}

QString CredentialStore::voidKey()
{
    return QStringLiteral("rememberedPasswordVoid");
}

void CredentialStore::readPassword(ReadCallback done, const QObject *guard)
{
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    // The mark is read when the answer comes: the writes before this read
    // have ended by then.
    readStored([done = std::move(done), weak, guarded](const QString &password) {
        if ((guarded && !weak) || !done)
            return;
        done(isVoid() ? QString() : password);
    });
}

quint64 CredentialStore::beginWrite(bool &marked, bool storing)
{
    // Until the write started last has ended well, nothing the store holds
    // counts.
    marked = setVoid(true);
    State &state = *m_state;
    state.countsUnderChange = false;
    ++state.writesStarted;
    state.storing = storing && marked ? state.writesStarted : 0;
    return state.writesStarted;
}

void CredentialStore::counts(State &state)
{
    // While a change of the password is on its way the mark stays; the
    // change's answer decides from what counts then.
    if (state.changesOpen > 0)
        state.countsUnderChange = true;
    else
        setVoid(false);
}

CredentialStore::StoredCallback CredentialStore::writeEnded(quint64 write, bool storing, bool marked,
                                                            WriteCallback done, const QObject *guard)
{
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    std::weak_ptr<State> state = m_state;
    return [done = std::move(done), weak, guarded, state, write, storing, marked](bool ok) {
        // A write that ended well while a later one is still on its way
        // (a removal, say) does not make the store count: the later one
        // decides.
        const std::shared_ptr<State> alive = state.lock();
        if (alive && alive->storing == write)
            alive->storing = 0;
        if (ok && storing && alive && alive->writesStarted == write)
            counts(*alive);
        const Outcome outcome = ok ? Outcome::Stored : marked ? Outcome::Refused : Outcome::RefusedUnmarked;
        answerWrite(done, weak, guarded, outcome);
    };
}

// Were a password stored without the mark on disk, a start after a save
// that fails again (or a crash before the write ends) could pair it with an
// account it does not belong to, or the other way round. The store is
// emptied instead: nothing it held is read back.
void CredentialStore::emptyInstead(WriteCallback done, const QObject *guard)
{
    qCWarning(lcCredentials) << "the password is not remembered: the user defaults cannot be saved";
    writeStored(QString(), [done = std::move(done), weak = QPointer<const QObject>(guard),
                            guarded = guard != nullptr](bool emptied) {
        answerWrite(done, weak, guarded, emptied ? Outcome::Refused : Outcome::RefusedUnmarked);
    });
}

void CredentialStore::writePassword(const QString &password, WriteCallback done, const QObject *guard)
{
    bool marked = false;
    const bool storing = !password.isEmpty();
    const quint64 write = beginWrite(marked, storing);
    if (storing && !marked)
        emptyInstead(std::move(done), guard);
    else
        writeStored(password, writeEnded(write, storing, marked, std::move(done), guard));
}

CredentialStore::PasswordChange CredentialStore::beginPasswordChange()
{
    State &state = *m_state;
    if (state.changesOpen++ == 0) {
        state.countsUnderChange = !isVoid();
        state.changeWrite = state.writesStarted;
        state.changedTo.reset();
        state.changeUnanswered = false;
        // Nothing the store holds counts from now on: the mark goes on disk
        // before the change leaves. Without it, the store is emptied.
        if (!setVoid(true))
            clearPassword();
    }
    PasswordChange change;
    change.m_store = m_state;
    return change;
}

void CredentialStore::passwordChangeAccepted(const PasswordChange &change, const QString &password, WriteCallback done)
{
    settleChange(change, password, false, std::move(done));
}

void CredentialStore::passwordChangeRefused(const PasswordChange &change)
{
    settleChange(change, std::nullopt, false, {});
}

void CredentialStore::passwordChangeUnanswered(const PasswordChange &change)
{
    settleChange(change, std::nullopt, true, {});
}

void CredentialStore::settleChange(const PasswordChange &change, const std::optional<QString> &accepted,
                                   bool unanswered, WriteCallback done)
{
    State &state = *m_state;
    if (change.m_store.lock() != m_state || state.changesOpen == 0) {
        if (done)
            done(Outcome::Stored);
        return;
    }
    if (accepted)
        state.changedTo = accepted;
    state.changeUnanswered = state.changeUnanswered || unanswered;
    state.changeDone << std::move(done);
    if (--state.changesOpen > 0)
        return;

    const auto answer = [dones = std::exchange(state.changeDone, {})](Outcome outcome) {
        for (const WriteCallback &done : dones)
            if (done)
                done(outcome);
    };
    const bool writtenSince = state.writesStarted != state.changeWrite;
    // What the store holds would count but for the changes, or will once
    // the write on its way ends.
    const bool remembered = state.countsUnderChange || state.storing != 0;
    if (writtenSince) {
        // A write started meanwhile (a sign-in, a log-out) decides: what it
        // stored counts once it has ended well.
        if (state.countsUnderChange)
            setVoid(false);
    } else if (state.changedTo && remembered) {
        replaceStored(*state.changedTo, answer);
        return;
    } else if (state.changedTo || state.changeUnanswered) {
        // Taken, or maybe taken, and nothing to put in its place: what the
        // store holds counts no more, even once a write on its way ends.
        ++state.writesStarted;
        state.storing = 0;
    } else if (state.countsUnderChange) {
        // Refused, or known not to have reached the server: the remembered
        // one holds. (A write still on its way decides when it ends.)
        setVoid(false);
    }
    answer(Outcome::Stored);
}

void CredentialStore::replaceStored(const QString &password, WriteCallback done)
{
    bool marked = false;
    const quint64 write = beginWrite(marked, true);
    if (!marked) {
        emptyInstead(std::move(done), nullptr);
        return;
    }
    StoredCallback ended = writeEnded(write, true, marked, done, nullptr);
    std::weak_ptr<State> state = m_state;
    readStored([this, state, write, password, ended = std::move(ended), done = std::move(done)](const QString &stored) {
        const std::shared_ptr<State> alive = state.lock();
        // None remembered stays none, and a write started since decides
        // instead of this one. The mark stays: what the store holds does
        // not count.
        if (!alive || stored.isEmpty() || alive->writesStarted != write) {
            if (done)
                done(Outcome::Stored);
            return;
        }
        writeStored(password, ended);
    });
}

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
