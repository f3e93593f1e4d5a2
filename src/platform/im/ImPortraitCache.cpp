#include "ImPortraitCache.h"

#include "platform/Dispatch.h"
#include "platform/ReplyTunnel.h"
#include "platform/im/ImMedia.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

WorkQueue &decodeQueue()
{
    static WorkQueue queue(1);
    return queue;
}

} // namespace

ImPortraitCache &ImPortraitCache::shared()
{
    static auto *cache = new ImPortraitCache;
    return *cache;
}

ImPortraitCache::ImPortraitCache() : m_network(new QNetworkAccessManager(this))
{
    m_network->setTransferTimeout(15000);
    // So that one chunk without end is read no faster than it is measured.
    ReplyTunnel::shared().route(m_network);
}

QImage ImPortraitCache::portrait(const QString &url)
{
    const auto it = m_images.constFind(url);
    if (it != m_images.constEnd())
        return *it;
    if (m_asked.contains(url))
        return {};
    m_asked.insert(url);
    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return {};
    QNetworkReply *reply = m_network->get(QNetworkRequest(address));
    // Taken out of the network layer a piece at a time and measured as it
    // comes, so a reply without end is cut at the ceiling, not held whole.
    reply->setReadBufferSize(64 * 1024);
    auto received = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, received] {
        *received += reply->readAll();
        if (received->size() > kMaxBytes) {
            received->clear();
            reply->abort();
        }
    });
    // Ends the fetch at the reply's end, or on its error as it comes (a
    // packed body the network layer will not inflate, say), which the
    // network layer itself would follow with the end only at the transfer
    // time-out; deleting the reply stops it.
    const auto ended = [this, reply, url, received] {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QByteArray data = *received + reply->readAll();
        QPointer<ImPortraitCache> self(this);
        decodeQueue().async([self, data, url] {
            const QImage image = ImMedia::decodePictureData(data, QSize(kEdge, kEdge));
            Dispatch::onMain([self, image, url] {
                if (!self || image.isNull())
                    return;
                self->m_images.insert(url, image);
                Q_EMIT self->portraitReady(url);
            });
        });
    };
    connect(reply, &QNetworkReply::finished, this, ended);
    connect(reply, &QNetworkReply::errorOccurred, this, ended);
    return {};
}

void ImPortraitCache::clear()
{
    m_images.clear();
    m_asked.clear();
}
