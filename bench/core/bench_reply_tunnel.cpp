// What the reply tunnel costs the request path: calls for a small JSON reply
// and downloads of 5 MB over loopback through it, beside the same calls with
// the request layer's manager connected directly.
#include "../BenchSupport.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"
#include "platform/ReplyTunnel.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Makes one request and waits in a nested event loop: a JSON call when `downloadTo` is empty,
// otherwise a download into that file; true only when the success callback ran.
bool call(const QUrl &url, const QString &downloadTo = {})
{
    bool ok = false;
    QEventLoop loop;
    RequestOperation *op =
        downloadTo.isEmpty() ? RequestOperation::getJson(url) : RequestOperation::download(url, downloadTo);
    op->onSuccess([&](RequestOperation *, const QByteArray &) {
          ok = true;
          loop.quit();
      })
        ->onFailure([&](RequestOperation *, const RequestError &e) {
            QTextStream(stderr) << "call failed: " << e.localizedDescription << '\n';
            loop.quit();
        })
        ->start();
    loop.exec();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    QTemporaryDir dir;
    AppSettings::instance().home = dir.path();
    const int runs = bench::pairsFor(quick);
    // Quick runs make 20 calls and 2 downloads in each timed run; full runs make 300 and 10.
    const int calls = quick ? 20 : 300;
    const int downloads = quick ? 2 : 10;

    TestServer server;
    server.route(QStringLiteral("Common.action?getCameraList"),
                 TestServer::Action::json(QByteArrayLiteral(R"({"errorCode":"0","cameraList":[]})")));
    // 5 MiB whose every byte follows from its index, so every download receives the same content.
    QByteArray file(5 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 131 + i / 7919);
    server.route(QStringLiteral("TeacherAssignment.action?downloadQuestionZip"),
                 TestServer::Action::bytes(file, "application/zip"));
    const QUrl json(server.baseUrl() + QStringLiteral("/velmora/mobile/Common.action?getCameraList&tokenId=t"));
    const QUrl zip(server.baseUrl() +
                   QStringLiteral("/velmora/mobile/TeacherAssignment.action?downloadQuestionZip&tokenId=t"));
    const QString target = dir.filePath(QStringLiteral("q.zip"));

    // Both sides share this one manager, so each side sets its routing before its own calls;
    // otherwise a run would inherit whatever the other side left.
    QNetworkAccessManager *manager = HttpClient::manager();
    // The anchor: the same manager with no proxy at all.
    const auto through = [manager] { ReplyTunnel::shared().route(manager); };
    const auto direct = [manager] { manager->setProxyFactory(nullptr); };
    bool ok = true;
    // The call comes before `&& ok`, so every call still runs after a failure, while `ok` stays
    // false once any call fails.
    const auto repeat = [&](int times, const QUrl &url, const QString &to) {
        for (int i = 0; i < times; ++i)
            ok = call(url, to) && ok;
    };

    const bench::Paired small = bench::pairedMs(
        runs,
        [&] {
            through();
            repeat(calls, json, {});
        },
        [&] {
            direct();
            repeat(calls, json, {});
        });
    const bench::Paired large = bench::pairedMs(
        runs,
        [&] {
            through();
            repeat(downloads, zip, target);
        },
        [&] {
            direct();
            repeat(downloads, zip, target);
        });
    // Each download overwrites the same target, so the last one's size must equal the served 5 ×
    // 1024 × 1024 = 5242880 bytes.
    if (!ok || QFileInfo(target).size() != file.size())
        return 1;
    bench::row(QStringLiteral("%1 calls for a small JSON reply through the reply tunnel (ms)").arg(calls), small);
    bench::row(QStringLiteral("%1 downloads of 5 MB through the reply tunnel (ms)").arg(downloads), large);
    return 0;
}
