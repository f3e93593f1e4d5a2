#pragma once
#include "platform/ImKit.h"

#include <QThread>
#include <QUrl>

class ImSocketWorker;

// The kit's service over a web socket: JSON text frames, media as binary
// frames (the protocol is described with the sandbox's chat service). The
// socket lives on a thread of its own; the listener hears from that thread.
//
// After the first successful connection a lost connection is tried again,
// waiting 1, 2, 4, … up to 30 seconds (Dispatch's delay scale applies to
// these waits, not to the sign-in time-out);
// being signed in elsewhere (status 6), a refused token and log-out end it.
// The token is never logged.
class ImWebSocketService : public ImKitService
{
public:
    explicit ImWebSocketService(const QUrl &url);
    ~ImWebSocketService() override;
    ImWebSocketService(const ImWebSocketService &) = delete;
    ImWebSocketService &operator=(const ImWebSocketService &) = delete;

    // A ws:// or wss:// address with a host.
    static bool isServiceUrl(const QUrl &url);
    QUrl url() const { return m_url; }

    void setListener(ImServiceListener *listener) override;
    void connect(const QString &appKey, const QString &token, ConnectCallbacks callbacks) override;
    void logout() override;
    void sendMessage(const ImMessage &message) override;

    // Hands `frames` (text when the flag is set, else binary) to a worker
    // without a socket, as its socket would, and `listener` hears what they
    // bring: the reading of the service's frames on its own (fuzz targets).
    static void readFrames(const QList<std::pair<bool, QByteArray>> &frames, ImServiceListener *listener);

    // How long connecting and signing in may take, in milliseconds.
    static constexpr int kHandshakeMs = 10000;

private:
    QUrl m_url;
    QThread m_thread;
    ImSocketWorker *m_worker = nullptr;
};
