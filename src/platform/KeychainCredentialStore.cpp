/*
 * Keeps the remembered password as one QtKeychain item and runs reads and writes strictly one
 * after another. Each call is queued as a function that receives an `ended` callback, and
 * Queue::next starts the next call only once the running one calls it. A read first asks the
 * Secret Service over D-Bus whether the item lies only in locked collections; if so, it answers ""
 * and starts no job. Every answer reaches the caller on the main thread through Dispatch::onMain,
 * and `ended` runs right after it, so the next call starts only after the previous answer has been
 * handled.
 */
#include "KeychainCredentialStore.h"
#include "AppSettings.h"
#include "Dispatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <deque>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeychain, "tc.platform.keychain")

namespace {

using Attributes = QMap<QString, QString>;
using Ended = std::function<void()>;

// Auto-delete lets each job free itself once finished, and the fixed key makes every job address
// the same item of the given service.
void prepare(QKeychain::Job *job)
{
    job->setAutoDelete(true);
    // Never keep a secret in a plain settings file when the keychain fails.
    job->setInsecureFallback(false);
    job->setKey(KeychainCredentialStore::itemKey());
}

// Answers whether reading the item raises no unlock prompt: false when the
// Secret Service holds it in locked collections only, or does not answer.
// Without a Secret Service QtKeychain reads by its other ways.
void askReadable(const QString &service, std::function<void(bool readable)> then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus there is no Secret Service to ask, so the read goes ahead and QtKeychain
    // uses whatever backend it has.
    if (!bus.isConnected()) {
        then(true);
        return;
    }
    // The a{ss} map must be registered before it can be marshalled as the SearchItems argument;
    // the static makes this happen once per process.
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes QtKeychain gives the item.
    search << QVariant::fromValue(
        Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), KeychainCredentialStore::itemKey()}});
    // The watcher has no parent; the finished handler frees it with deleteLater.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(search));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher *call) {
                         call->deleteLater();
                         // SearchItems answers with two path lists: the matching unlocked items
                         // first, then the locked ones.
                         const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *call;
                         if (reply.isError()) {
                             // ServiceUnknown means no Secret Service runs, so reading goes on
                             // (true); any other error answers false, so a service that fails to
                             // answer never gets an unlock prompt.
                             const bool noService = reply.error().type() == QDBusError::ServiceUnknown;
                             if (!noService)
                                 qCWarning(lcKeychain) << "the Secret Service did not answer:" << reply.error().name();
                             then(noService);
                             return;
                         }
                         // For example, ([], [one path]) gives false, while ([], []) gives true
                         // and leaves the job to report EntryNotFound.
                         const bool lockedOnly = reply.argumentAt<0>().isEmpty() && !reply.argumentAt<1>().isEmpty();
                         if (lockedOnly)
                             qCWarning(lcKeychain) << "the remembered password lies in a locked keyring; not read";
                         then(!lockedOnly);
                     });
}

} // namespace

// The calls wait in FIFO order; `busy` is true from the moment a call starts until it calls its
// `ended`.
struct KeychainCredentialStore::Queue
{
    std::deque<std::function<void(Ended)>> calls;
    bool busy = false;

    static void next(const std::shared_ptr<Queue> &queue)
    {
        if (queue->busy || queue->calls.empty())
            return;
        queue->busy = true;
        auto call = std::move(queue->calls.front());
        queue->calls.pop_front();
        // `ended` holds the shared queue, so queued calls keep running after the store itself is
        // destroyed.
        call([queue] {
            queue->busy = false;
            next(queue);
        });
    }
};

// An empty `service` falls back to the bundle name.
KeychainCredentialStore::KeychainCredentialStore(const QString &service)
    : m_service(service.isEmpty() ? AppSettings::instance().bundleName : service), m_queue(std::make_shared<Queue>())
{}

// Calls still queued go on without the store: they hold what they need.
KeychainCredentialStore::~KeychainCredentialStore() = default;

QString KeychainCredentialStore::itemKey()
{
    // The same text is the "user" attribute that askReadable searches for.
    return QStringLiteral("rememberedPassword");
}

// One call at a time, in the order they were made: a read asks the Secret
// Service first, so QtKeychain's own queue alone would not keep the order.
void KeychainCredentialStore::enqueue(std::function<void(Ended)> call)
{
    m_queue->calls.push_back(std::move(call));
    // If a call is already running, next returns at once, and this call starts when the running
    // one ends.
    Queue::next(m_queue);
}

void KeychainCredentialStore::readStored(ReadCallback done)
{
    // The lambda captures the service name by value, not `this`, so queued work never touches the
    // store.
    enqueue([service = m_service, done = std::move(done)](Ended ended) {
        askReadable(service, [service, done, ended](bool readable) {
            if (!readable) {
                Dispatch::onMain([done, ended] {
                    done(QString());
                    ended();
                });
                return;
            }
            auto *job = new QKeychain::ReadPasswordJob(service);
            prepare(job);
            QObject::connect(job, &QKeychain::Job::finished, job, [done, ended](QKeychain::Job *finished) {
                QString password;
                // A missing entry reads as "" without a warning; any other error also reads as ""
                // but is logged.
                if (finished->error() == QKeychain::NoError)
                    password = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
                else if (finished->error() != QKeychain::EntryNotFound)
                    qCWarning(lcKeychain) << "reading the keychain failed:" << finished->errorString();
                // done runs before ended, so the next queued call cannot start until this answer
                // has been handled.
                Dispatch::onMain([done, ended, password] {
                    done(password);
                    ended();
                });
            });
            job->start();
        });
    });
}

void KeychainCredentialStore::writeStored(const QString &password, StoredCallback done)
{
    enqueue([service = m_service, password, done = std::move(done)](Ended ended) {
        QKeychain::Job *job = nullptr;
        // An empty password deletes the item instead of writing it.
        const bool clearing = password.isEmpty();
        if (clearing) {
            job = new QKeychain::DeletePasswordJob(service);
        } else {
            auto *write = new QKeychain::WritePasswordJob(service);
            write->setTextData(password);
            job = write;
        }
        prepare(job);
        QObject::connect(job, &QKeychain::Job::finished, job, [done, ended, clearing](QKeychain::Job *finished) {
            // Emptying a store that holds nothing is fine.
            const bool ok =
                finished->error() == QKeychain::NoError || (clearing && finished->error() == QKeychain::EntryNotFound);
            if (!ok)
                qCWarning(lcKeychain) << "writing the keychain failed:" << finished->errorString();
            Dispatch::onMain([done, ended, ok] {
                done(ok);
                ended();
            });
        });
        job->start();
    });
}
