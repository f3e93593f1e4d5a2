#include "KeychainCredentialStore.h"
#include "AppSettings.h"
#include "Dispatch.h"

#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeychain, "tc.platform.keychain")

namespace {

void prepare(QKeychain::Job *job)
{
    job->setAutoDelete(true);
    // Never keep a secret in a plain settings file when the keychain fails.
    job->setInsecureFallback(false);
    job->setKey(KeychainCredentialStore::itemKey());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString &service)
    : m_service(service.isEmpty() ? AppSettings::instance().bundleName : service)
{}

QString KeychainCredentialStore::itemKey()
{
    return QStringLiteral("rememberedPassword");
}

// QtKeychain runs its jobs one after another in the order they were
// started, which gives the ordering the interface promises.
void KeychainCredentialStore::readStored(ReadCallback done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    prepare(job);
    QObject::connect(job, &QKeychain::Job::finished, job, [done](QKeychain::Job *finished) {
        QString password;
        if (finished->error() == QKeychain::NoError)
            password = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        else if (finished->error() != QKeychain::EntryNotFound)
            qCWarning(lcKeychain) << "reading the keychain failed:" << finished->errorString();
        Dispatch::onMain([done, password] { done(password); });
    });
    job->start();
}

void KeychainCredentialStore::writeStored(const QString &password, StoredCallback done)
{
    QKeychain::Job *job = nullptr;
    const bool clearing = password.isEmpty();
    if (clearing) {
        job = new QKeychain::DeletePasswordJob(m_service);
    } else {
        auto *write = new QKeychain::WritePasswordJob(m_service);
        write->setTextData(password);
        job = write;
    }
    prepare(job);
    QObject::connect(job, &QKeychain::Job::finished, job, [done, clearing](QKeychain::Job *finished) {
        // Emptying a store that holds nothing is fine.
        const bool ok =
            finished->error() == QKeychain::NoError || (clearing && finished->error() == QKeychain::EntryNotFound);
        if (!ok)
            qCWarning(lcKeychain) << "writing the keychain failed:" << finished->errorString();
        Dispatch::onMain([done, ok] { done(ok); });
    });
    job->start();
}
