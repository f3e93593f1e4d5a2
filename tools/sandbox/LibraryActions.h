#pragma once
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class SandboxServer;
class SandboxStore;

// Common.action, library part: the parenting ("育儿经", cate1Id 4) and
// teaching-research ("Orvina", cate1Id 5) catalogue, favourites, the
// teacher's downloads and the files themselves, kept under <data>/library.
//
// An empty catalogue is seeded in the background once startSeeding() is
// called (after the server listens, so start-up does not wait for it): the
// files are made (tunes, clips, pictures, pages), the items entered, and
// every teacher gets two favourites and one earlier download. The server
// answers everything else meanwhile; the library actions wait for it.
class LibraryActions
{
public:
    LibraryActions(SandboxStore &store, const QString &dataDir);
    ~LibraryActions(); // waits for the seeding
    LibraryActions(const LibraryActions &) = delete;
    LibraryActions &operator=(const LibraryActions &) = delete;

    void install(SandboxServer &server);
    // Starts the seeding thread; later calls do nothing.
    void startSeeding();

    // Blocks until the catalogue is there; false when seeding failed.
    bool waitUntilReady();
    // Creates the tables and, when the catalogue is empty, seeds it now.
    // True when it seeded.
    static bool seedIfEmpty(SandboxStore &store, const QString &dataDir);

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ready = false;
    bool m_ok = false;
    bool m_started = false;
    SandboxStore &m_store;
    QString m_dataDir;
    std::thread m_seeding;
};
