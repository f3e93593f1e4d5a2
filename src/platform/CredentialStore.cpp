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

quint64 CredentialStore::beginWrite(bool &marked)
{
    // Until the write started last has ended well, nothing the store holds
    // counts.
    marked = setVoid(true);
    return ++m_state->writesStarted;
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
        if (ok && storing && alive && alive->writesStarted == write)
            setVoid(false);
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
    const quint64 write = beginWrite(marked);
    const bool storing = !password.isEmpty();
    if (storing && !marked)
        emptyInstead(std::move(done), guard);
    else
        writeStored(password, writeEnded(write, storing, marked, std::move(done), guard));
}

void CredentialStore::replacePassword(const QString &password, WriteCallback done, const QObject *guard)
{
    const bool counted = !isVoid();
    bool marked = false;
    const quint64 write = beginWrite(marked);
    if (!marked) {
        emptyInstead(std::move(done), guard);
        return;
    }
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    StoredCallback ended = writeEnded(write, true, marked, done, guard);
    std::weak_ptr<State> state = m_state;
    readStored([this, state, write, counted, password, ended = std::move(ended), done = std::move(done), weak,
                guarded](const QString &stored) {
        const std::shared_ptr<State> alive = state.lock();
        // None remembered (or none that counts) stays none, and a write
        // started since decides instead of this one. The mark stays: what
        // the store holds does not count.
        if (!alive || !counted || stored.isEmpty() || alive->writesStarted != write) {
            answerWrite(done, weak, guarded, Outcome::Stored);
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
