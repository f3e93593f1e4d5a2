#pragma once
#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QUrl>

class QNetworkAccessManager;
class QTcpServer;

// A loopback relay for one web stream (http or https), owned by the player
// that shows it. The player opens address() (http://127.0.0.1:<port>/<key>/…)
// instead of the stream's own address; the relay asks the stream's origin
// (its scheme, host and port, nowhere else) for each request and hands the
// answer back, one request per connection. Playlists (HLS) pass with the
// addresses that name that origin, or its root, turned into the relay's, so
// that their segments come this way too; addresses relative to the playlist
// need nothing.
//
// cut() ends every transfer at once and closes the port, so that every later
// connection is refused by the system: from then on no request of the player
// can wait on the network, whatever the stream's server does.
//
// Nothing of an address is logged.
class StreamRelay : public QObject
{
    Q_OBJECT
public:
    explicit StreamRelay(const QUrl &stream, QObject *parent = nullptr);
    ~StreamRelay() override;

    // Whether `url` can go through a relay (http or https with a host).
    static bool relays(const QUrl &url);

    // The stream's address through the relay; empty when the relay could
    // not listen.
    QUrl address() const;
    // Ends every transfer and refuses every later connection.
    void cut();
    bool isCut() const { return m_cut; }

    // A playlist's text with the addresses of `origin` (absolute, without
    // scheme, or from the root) made to start with `base` (the relay's
    // address up to its key, no "/" at the end). Other addresses stay.
    static QByteArray rewritePlaylist(const QByteArray &playlist, const QUrl &origin, const QByteArray &base);

private:
    class Transfer;
    void accept();
    QByteArray base() const;

    QUrl m_origin; // scheme, host and port of the stream
    QUrl m_stream;
    QByteArray m_key;
    QTcpServer *m_server = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QSet<Transfer *> m_transfers;
    bool m_cut = false;
};
