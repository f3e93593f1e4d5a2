#include "FuzzTargets.h"

#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/PlistFile.h"
#include "core/Record.h"
#include "core/Reply.h"
#include "core/StringHelper.h"
#include "core/Utilities.h"
#include "platform/ReplyTunnel.h"
#include "platform/ReplyTunnelAnswers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

void broken(const char *what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

namespace {

// One scratch folder for the whole run.
const QString &scratch()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

#define FLAGGED_FIELDS(X) X(stuId) X(statusId)
#define FLAGGED_FLAGS(X) X(Selected)
class Flagged : public Record
{
    TC_RECORD_WITH_FLAGS(Flagged, FLAGGED_FLAGS, FLAGGED_FIELDS)
};

void readEveryValue(const QJsonValue &value, int depth = 0)
{
    (void)jsonText(value);
    (void)jsonInt(value);
    (void)JsonValue::variantText(value.toVariant());
    if (depth > 8)
        return;
    if (value.isObject())
        for (const QJsonValue &v : value.toObject())
            readEveryValue(v, depth + 1);
    else if (value.isArray())
        for (const QJsonValue &v : value.toArray())
            readEveryValue(v, depth + 1);
}

// The whole numbers below zero in a value read from a property list.
qsizetype negativeNumbers(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        qsizetype n = 0;
        for (const QVariant &v : value.toMap())
            n += negativeNumbers(v);
        return n;
    }
    case QMetaType::QVariantList: {
        qsizetype n = 0;
        for (const QVariant &v : value.toList())
            n += negativeNumbers(v);
        return n;
    }
    case QMetaType::LongLong:
        return value.toLongLong() < 0 ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace

Outcome unzip(const QByteArray &data)
{
    const QString zip = scratch() + QStringLiteral("/in.zip");
    const QString out = scratch() + QStringLiteral("/out");
    QFile f(zip);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return Outcome::Unusable;
    f.close();
    UnzipLimits limits;
    limits.maxEntries = 200;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    for (int strict = 0; strict < 2; ++strict) {
        const QString target = out + QStringLiteral("/target");
        QDir(out).removeRecursively();
        if (!QDir().mkpath(target))
            return Outcome::Unusable;
        if (strict)
            Utilities::unzipFileStrict(zip, target, limits);
        else
            Utilities::unzipFile(zip, target);
        // Nothing beside the target, no link inside it.
        if (QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) !=
            QStringList{QStringLiteral("target")})
            broken("unzip wrote beside its target folder");
        if (QDir(scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) !=
            QStringList({QStringLiteral("in.zip"), QStringLiteral("out")}))
            broken("unzip wrote outside its target folder");
        QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (QFileInfo(it.next()).isSymLink())
                broken("unzip made a symbolic link");
        QDir(out).removeRecursively();
    }
    return Outcome::Ran;
}

Outcome gzip(const QByteArray &data)
{
    constexpr qsizetype kCeiling = 1024 * 1024;
    const auto small = StringHelper::gzipUnpack(data, kCeiling);
    if (small && small->size() > kCeiling)
        broken("unpacked past the ceiling");
    const auto large = StringHelper::gzipUnpack(data, 4 * kCeiling);
    if (small && (!large || *large != *small))
        broken("the ceiling changed a result within it");
    return Outcome::Ran;
}

Outcome plist(const QByteArray &data)
{
    const QVariant value = PlistFile::fromXml(data);
    if (!value.isValid())
        return Outcome::Ran;
    // A number is read as the file writes it, or not at all: each one below
    // zero has a minus sign of its own in the file.
    if (negativeNumbers(value) > data.count('-'))
        broken("a whole number reads below zero without a minus sign");
    const auto xml = PlistFile::toXml(value);
    if (xml && !PlistFile::fromXml(*xml).isValid())
        broken("a property list written from a read one cannot be read");
    return Outcome::Ran;
}

Outcome replyDecoders(const QByteArray &data)
{
    // The first byte picks the declared charset; the rest is the body.
    static const QList<QByteArray> types = {"application/json", "text/html; charset=utf-8", "text/json; charset=GBK",
                                            "text/javascript; charset=\"ISO-8859-1\"",
                                            "application/json; charset=x-no-such-set"};
    const QByteArray body = data.mid(1);
    const QByteArray type = data.isEmpty() ? QByteArray() : types.value(uchar(data[0]) % types.size());
    for (const auto &reply : {Reply::textJson(body, type), Reply::bodyJson(body), Reply::packedJson(body)}) {
        (void)Reply::isSuccess(reply);
        (void)Reply::isSuccessText0(reply);
        if (reply) {
            (void)Reply::errorCode(*reply);
            readEveryValue(*reply);
        }
    }
    return Outcome::Ran;
}

Outcome records(const QByteArray &data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return Outcome::Ran;
    const QJsonObject object = doc.object();
    readEveryValue(object);
    Helper session;
    session.fillFromJson(object);
    session.fillFromMap(object.toVariantMap());
    Flagged row;
    row.fillFromJson(object);
    row.fillFromMap(object.toVariantMap());
    // What a record holds reads back the same from its map.
    Flagged copy;
    copy.fillFromMap(row.toMap());
    if (copy.toMap() != row.toMap())
        broken("a record does not read back from its own map");
    DataBase::Batch batch; // statements are built from any names and values
    batch.insert(row, object.keys().value(0)).update(session, object.keys().value(1), QStringLiteral("stuId"), {});
    return Outcome::Ran;
}

namespace {

// How the network layer reads a chunked body, as found by trying it through
// the network manager, all bytes there at once: a size line ends only at a
// CRLF after at least one byte of it (a CRLF at its start is part of it, a
// bare line feed too); what comes before a ';', trimmed, is read as a
// number in base 16; a size it cannot read, or 0, is the last chunk; -1
// makes it read another size line, another size below zero skip two bytes
// first; after a chunk's data it skips two bytes, whatever they are. The
// longest size line it keeps of `body`, up to the last chunk or the end.
qsizetype longestSizeLine(QByteArrayView body)
{
    qsizetype longest = 0;
    qsizetype at = 0;
    while (at < body.size()) {
        const qsizetype crlf = body.indexOf("\r\n", at + 1);
        if (crlf < 0)
            return std::max(longest, body.size() - at);
        QByteArray line = body.sliced(at, crlf - at).toByteArray();
        longest = std::max(longest, line.size());
        at = crlf + 2;
        if (const qsizetype extension = line.indexOf(';'); extension >= 0)
            line.truncate(extension);
        bool ok = false;
        const qint64 size = line.trimmed().toLongLong(&ok, 16);
        if (!ok || size == 0)
            break;
        if (size > 0)
            at = size > body.size() - at ? body.size() : at + size;
        if (size != -1)
            at += 2;
    }
    return longest;
}

} // namespace

// The input: its first byte says which of the first eight requests asked
// for the head alone (bit i for request i), its second how the bytes come
// in pieces; the rest is what the host sends. The same bytes go to three
// followers of the answers, in one piece, byte by byte and in pieces of
// changing length: each must stop them at the same byte (the connection
// would end there), since the network layer behind the tunnel reads the
// bytes that went on as they are, however they came. When they begin with
// a chunked answer's head, the network layer, reading on from it what went
// on, must keep no size line longer than the tunnel's limit. A small limit
// lets the inputs reach it.
Outcome tunnelAnswers(const QByteArray &data)
{
    constexpr qsizetype kHeadLimit = 64;
    static const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    if (data.size() < 2)
        return Outcome::Ran;
    const QByteArrayView stream = QByteArrayView(data).sliced(2);
    // All that went on of `stream`, taken in pieces as `pieceAfter` says.
    const auto passed = [&](const std::function<qsizetype(qsizetype)> &pieceAfter) {
        ReplyTunnelAnswers answers(kHeadLimit, ReplyTunnel::kInterimAnswers);
        for (int i = 0; i < 8; ++i)
            answers.expect((uchar(data[0]) >> i) & 1);
        qsizetype at = 0;
        while (at < stream.size()) {
            const QByteArrayView piece = stream.sliced(at, std::min(pieceAfter(at), stream.size() - at));
            const qsizetype taken = answers.take(piece);
            if (taken < 0 || taken > piece.size())
                broken("the tunnel passed a count of bytes outside the piece");
            at += taken;
            if (taken < piece.size()) {
                if (!answers.refusal())
                    broken("the tunnel stopped an answer without saying why");
                if (answers.take(stream.sliced(at)) != 0)
                    broken("the tunnel passed bytes after it stopped");
                return at;
            }
        }
        return at;
    };
    const uchar shape = uchar(data[1]);
    const qsizetype whole = passed([&](qsizetype) { return stream.size(); });
    const qsizetype bytes = passed([](qsizetype) { return qsizetype(1); });
    const qsizetype pieces = passed([&](qsizetype at) { return 1 + (at * 31 + shape) % (shape % 97 + 1); });
    if (whole != bytes || whole != pieces)
        broken("where the tunnel stops the answers depends on how their bytes come");
    if (stream.startsWith(chunkedHead) && (data[0] & 1) == 0 && whole >= chunkedHead.size() &&
        longestSizeLine(stream.first(whole).sliced(chunkedHead.size())) > kHeadLimit)
        broken("the network layer keeps a chunk size line past the tunnel's limit");
    return Outcome::Ran;
}

const QList<std::pair<QString, Target>> &targets()
{
    static const QList<std::pair<QString, Target>> all = {
        {QStringLiteral("unzip"), unzip},
        {QStringLiteral("gzip"), gzip},
        {QStringLiteral("plist"), plist},
        {QStringLiteral("reply"), replyDecoders},
        {QStringLiteral("record"), records},
        {QStringLiteral("tunnel"), tunnelAnswers},
        {QStringLiteral("answers"), answers},
        {QStringLiteral("question"), question},
        {QStringLiteral("feed"), feed},
        {QStringLiteral("richtext"), richText},
        {QStringLiteral("chat"), chat},
        {QStringLiteral("library"), library},
        {QStringLiteral("attendance"), attendance},
        {QStringLiteral("camera"), cameras},
        {QStringLiteral("classlist"), classList},
        {QStringLiteral("assignments"), assignments},
    };
    return all;
}

Target target(const QString &name)
{
    for (const auto &[targetName, fn] : targets())
        if (targetName == name)
            return fn;
    return {};
}

void startApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end: the font caches it leaves at its destruction would
    // count as leaks.
    static auto *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app)
    // The code's log lines would cost more than the inputs.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
}

} // namespace fuzz
