#pragma once
#include "StreamRelayOrigin.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>

class QNetworkCookieJar;
class QTcpServer;
class StreamRelayGate;
class StreamRelayTransfer;

// The working part of a StreamRelay, on the relay's own thread: its port,
// its key, the stream's credentials, the cookies each origin set, and the
// connections of the player under way (see StreamRelay).
class StreamRelayServer : public QObject
{
    Q_OBJECT
public:
    // `gate`: shared with the owner, who may cut it from its thread.
    StreamRelayServer(const QUrl &stream, std::shared_ptr<StreamRelayGate> gate);
    ~StreamRelayServer() override;

    // Starts listening on the loopback, taking no connection until open();
    // false when it could not.
    bool listen();
    // Takes the connections that came meanwhile, and every later one;
    // nothing once cut.
    void open();
    // The stream's address through the relay, as listen() left it.
    QUrl address() const;
    void cut();
    int connectionCount() const { return int(m_transfers.size()); }

private:
    friend class StreamRelayTransfer;
    QByteArray base() const;
    // The relay's address a request target of the player names.
    QUrl relayUrl(const QByteArray &target) const;
    void accept();
    // The origin's address a request target of the player names, or an
    // invalid one; `keyed` tells whether it carried the relay's key.
    QUrl originOf(const QByteArray &target, bool *keyed) const;
    // `url` as it is asked of its origin: the scheme's own port left out,
    // so that Host names it as the player does.
    static QUrl upstream(const QUrl &url);
    // The stream's user name and password for `url` when it is of the
    // stream's own origin; null for any other.
    StreamRelayCredentials *credentialsFor(const QUrl &url);
    // The cookies `url`'s origin (scheme, host and port) set, for it alone.
    QNetworkCookieJar *cookiesFor(const QUrl &url);

    std::shared_ptr<StreamRelayGate> m_gate;
    int m_listening = -1; // the gate's descriptor of the port
    QUrl m_stream;        // without user name and password
    QUrl m_credOrigin;    // the stream's scheme, host and port
    StreamRelayCredentials m_credentials;
    QHash<QUrl, QNetworkCookieJar *> m_cookies; // by origin
    QByteArray m_key;
    QTcpServer *m_server = nullptr;
    QList<StreamRelayTransfer *> m_transfers; // oldest first
    bool m_cut = false;
};
