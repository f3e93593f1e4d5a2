// The areas' readers of what the server sends, each run as the signed-in
// teacher in an app home folder of its own.
#include "FuzzTargets.h"

#include "administration/ATBatchSelection.h"
#include "administration/Attendance.h"
#include "administration/CameraStream.h"
#include "administration/ClassModel.h"
#include "administration/TileGridLayout.h"
#include "assignments/AsmList.h"
#include "assignments/HandInList.h"
#include "assignments/QuestionContent.h"
#include "assignments/QuestionPackage.h"
#include "assignments/TaskTitle.h"
#include "communication/ClassCircleFeed.h"
#include "communication/ILRegularExpressionManager.h"
#include "communication/RichTextLayout.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/StringHelper.h"
#include "core/Utilities.h"
#include "library/AlbumMode.h"
#include "library/CategoryGrid.h"
#include "library/LibItemOpening.h"
#include "library/LibraryFiles.h"
#include "library/SearchMode.h"
#include "library/TCateLibMode.h"
#include "library/TreasuryMode.h"
#include "marking/AnswerFiling.h"
#include "marking/AnswerItemMode.h"
#include "marking/AnswerPackage.h"
#include "marking/MarkedPackage.h"
#include "marking/MarkingConversation.h"
#include "marking/MarkingFiles.h"
#include "platform/AppSettings.h"
#include "platform/ImKit.h"
#include "platform/im/ImAmrCodec.h"
#include "platform/im/ImMedia.h"
#include "platform/im/ImMessageListModel.h"
#include "platform/im/ImWebSocketService.h"
#include "session/ModifyMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTextDocumentFragment>
#include <QTemporaryDir>
#include <zlib.h>

// Fontconfig keeps what it found for Qt's font fallback to the end of the
// process; under the leak checker (sanitizer builds) that is no leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer reads this string at start-up; its one rule ignores any leak whose stack
    // passes through libfontconfig.so, so fontconfig's cache, kept to process exit, does not fail
    // a sanitizer run.
    return "leak:libfontconfig.so\n";
}

namespace fuzz {

namespace {

// The identities every target shares: the teacher's name goes into Helper, the user-info file
// path, the feed's apply calls and the marking context, while the assignment, class and child ids
// name the folders and tables that answers() and question() rebuild for each input.
const QString kUser = QStringLiteral("李晓梅");
const QString kAsmId = QStringLiteral("5001");
const QString kClassId = QStringLiteral("201");
const QString kStuId = QStringLiteral("300101");

// The app's home folder, set up once: settings, session and database; empty
// when it could not be made.
const QString &home()
{
    // Both statics live to process exit: the temporary folder is removed only then, and the lambda
    // runs once. A failure therefore stays an empty path for every later call, and each target
    // that checks home() then returns Unusable for all inputs.
    static QTemporaryDir dir;
    static const QString path = []() -> QString {
        if (!dir.isValid())
            return {};
        // Settings and the signed-in identity are set first, then the database for the user, then
        // the user folder; only the user folder's mkpath result decides whether the home is
        // usable.
        AppSettings &settings = AppSettings::instance();
        settings.home = dir.path();
        settings.server = QStringLiteral("http://127.0.0.1:9");
        settings.size = QSize(375, 667);
        Helper::shared().userName = kUser;
        Helper::shared().userId = QStringLiteral("100001");
        Helper::shared().tokenId = QStringLiteral("tok");
        DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("t01"));
        if (!QDir().mkpath(StringHelper::getUserPath()))
            return {};
        return dir.path();
    }();
    // A reference to the static path, so every call after the first costs only the check of the
    // one-time initialisation.
    return path;
}

// The harness's own steps: whether a folder of the home was made empty, a
// file written whole. When one fails, the input cannot be run.
[[nodiscard]] bool freshFolder(const QString &path)
{
    // The old contents are cleared first so each input starts from an empty folder; mkpath also
    // returns true for a folder that already exists, so the result says only that the folder is
    // there.
    QDir(path).removeRecursively();
    return QDir().mkpath(path);
}

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Truncate keeps a shorter input from leaving the tail of an earlier, longer one; success
    // needs both the open and every byte written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A reply as the server packs it (zlib), for the app's unpacker to open;
// none when zlib refuses it.
std::optional<QByteArray> packed(const QByteArray &data)
{
    // compressBound gives zlib's worst-case output size, so one buffer is always big enough;
    // compress then sets size to the bytes it really used, and the truncate below trims the buffer
    // to that.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
                 uLong(data.size())) != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(size));
    return out;
}

// Runs what the kit and the shared state have queued for the main thread.
void drainEvents()
{
    // Posted events go out first, then one processEvents pass handles what those deliveries queued
    // in turn; work posted after this pass stays queued until the next drain.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Each entry must fit inside the text, and the characters its range covers must equal the value it
// carries; each mismatch is reported with the caller's message.
void checkRanges(const RangeEntryList &entries, const QString &text, const char *what)
{
    for (const RangeEntry &entry : entries)
        if (!entry.range.isWithin(text.size()) || text.mid(entry.range.location, entry.range.length) != entry.value)
            broken(what);
}

// A rich text laid out at a width as a class-circle row lays it out, and
// every range of it hit-tested and drawn.
void layOut(const QString &text, const QString &display, const RangeEntryList &ranges, double width)
{
    // Width is set before the text; both heights (folded and not) are asked for so both paths run,
    // and the fold index may equal the display length but never exceed it.
    RichTextLayout layout;
    layout.setWidth(width);
    layout.setText(text, display, ranges);
    (void)layout.textHeight(true);
    (void)layout.textHeight(false);
    if (layout.characterIndexAfterFold() > display.size())
        broken("the fold lies past the text");
    for (const RangeEntry &entry : layout.attributedData())
        (void)layout.rectsForRange(entry.range);
    // Each line is probed at its middle, one unit above its baseline, to land on a character of
    // that line; entryAt runs only when a character is found there.
    for (const RichTextLayout::Line &line : layout.lines()) {
        if (const auto index = layout.characterIndexAt(QPointF(line.width / 2, line.baseline - 1)))
            (void)layout.entryAt(*index);
    }
    // A small canvas: the drawing path runs in full, and whatever lies past 64 by 64 is clipped
    // rather than allocated.
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    layout.draw(&painter);
}

} // namespace

// ------------------------------------------------------------ answers

Outcome answers(const QByteArray &data)
{
    // Every target that touches app state starts here; a home that could not be made returns
    // Unusable instead of running.
    if (home().isEmpty())
        return Outcome::Unusable;
    // The assignment folder is emptied and the child's folder made inside it; afterwards the
    // assignment folder should hold nothing but the child's folder.
    const QString asmFolder = StringHelper::getAssignmentDictrity(kAsmId);
    const QString folder = StringHelper::getStuAsmDictrity(kAsmId, kStuId, kClassId);
    if (!freshFolder(asmFolder) || !QDir().mkpath(folder))
        return Outcome::Unusable;
    // Input starting with the zip signature "PK" is taken as a package to unpack; any other bytes
    // are written straight in as the child's answer JSON.
    if (data.startsWith("PK")) {
        // A package, unpacked into the child's folder as the download does.
        const QString zip = asmFolder + QStringLiteral("/in.zip");
        if (!writeFile(zip, data))
            return Outcome::Unusable;
        // The zip is removed before the listing so only what the unpack created remains; the
        // listing counts hidden entries too, and must be exactly the child's folder name, so a
        // package that writes into the assignment folder is caught.
        const bool unpacked = AnswerPackage::unpack(zip, folder, kStuId, nullptr, kAsmId);
        QFile::remove(zip);
        const QStringList beside = QDir(asmFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (beside != QStringList{QFileInfo(folder).fileName()})
            broken("the answer package left files beside the child's folder");
        // A package that fails to unpack still counts as a run; the check above has already been
        // made either way.
        if (!unpacked)
            return Outcome::Ran;
    } else if (!writeFile(AnswerFiling::answerJsonPath(folder, kAsmId), data)) {
        return Outcome::Unusable;
    }

    // Both per-assignment tables are dropped before filing, so rows from an earlier input cannot
    // mix with this one's.
    DataBase &db = DataBase::sharedDataBase();
    const QString itemTable = AnswerFiling::itemTableName(kAsmId, kStuId);
    db.runBatch(DataBase::Batch().dropTable(itemTable).dropTable(AnswerFiling::childTableName(kAsmId)),
                DataBase::BatchMode::EachOnItsOwn);

    // The child's record that filing and the later conversation use; its id matches the folder
    // made above.
    StuAsmMode stu;
    stu.stuId = kStuId;
    stu.stuName = QStringLiteral("王小明");
    stu.statusId = QStringLiteral("4");
    const AnswerFiling::Result filed = AnswerFiling::file(kAsmId, stu, folder, db);

    // The shared state keeps its data across inputs, so the counts are cleared; the filed lists
    // are stored, then read back from disk and looked up again.
    ModifyMode &state = ModifyMode::shareModify();
    state.selectedClassId = kClassId;
    state.dataCountDic.clear();
    state.storeStuAnswer(kAsmId, kStuId, filed.lists);
    state.getLocalStuAnswer(kAsmId);
    (void)state.stuAnswer(kAsmId, kStuId);

    // The lists are rebuilt from the answer JSON and the item table filing just wrote, the same
    // way the marking screen rebuilds them.
    const QJsonObject answerJson = AnswerFiling::readAnswerJson(folder, kAsmId);
    AnswerItems::Lists lists = MarkingConversation::rebuildLists(answerJson, db, itemTable);
    MarkingConversation::Context context;
    context.assignmentId = kAsmId;
    context.classId = kClassId;
    context.stuId = kStuId;
    context.stuName = stu.stuName;
    context.teacherName = kUser;
    context.statusId = stu.statusId;
    context.beginSubmitTime = jsonText(answerJson.value(QStringLiteral("beginSubmitTime")));
    context.beginSendbackTime = jsonText(answerJson.value(QStringLiteral("beginSendbackTime")));
    // The conversation is built from every row of the item table; its next item number must be at
    // least 1 whatever the rows hold.
    const MarkingConversation::Built built =
        MarkingConversation::build(db.selectAllItemInTable(itemTable, AnswerItemMode()), context);
    if (built.nextNumber < 1)
        broken("the next item number is below 1");
    // The files the conversation shows: only ever inside the child's folders.
    const QString markingFolder = folder + QLatin1Char('/') + AnswerPackage::markingFolderName(kStuId);
    // Text messages and time rows carry no file and are skipped; voices are found by content,
    // question id and resource index, other items by content alone. An empty result means no file,
    // which is allowed.
    for (const ChartMessage &m : built.messages) {
        if (m.contentType == ChartMessage::Text || m.showTime)
            continue;
        const QString file =
            m.contentType == ChartMessage::Voice
                ? MarkingFiles::findVoiceFile(folder, markingFolder, m.content, m.questionId, m.resourceIndex)
                : MarkingFiles::findItemFile(folder, markingFolder, m.content);
        if (!file.isEmpty() && !StringHelper::isInside(folder, file))
            broken("an item's file lies outside the child's folder");
    }

    // The teacher's remark, then the marked package as the upload makes it.
    AnswerItems::ItemList working = lists.value(0);
    // QList::value(0) gives an empty list when there are none, so the remark is still added;
    // appendItem runs only when a first list exists to take it.
    working.append(AnswerItems::remarkItem(QStringLiteral("很好"), AnswerItems::nextAnswerNum(working), 1700000000));
    if (!lists.isEmpty())
        MarkingConversation::appendItem(lists, working.constLast());
    // The package path is the marking folder's path with ".zip" added, so the zip sits beside that
    // folder, not inside it.
    MarkedPackage::Job job;
    job.asmId = kAsmId;
    job.stuId = kStuId;
    job.answerFolder = folder;
    job.markingFolder = folder + QLatin1Char('/') + AnswerPackage::markingFolderName(kStuId);
    job.packagePath = job.markingFolder + QStringLiteral(".zip");
    job.workingList = working;
    job.score = QStringLiteral("8");
    job.now = 1700000000;
    // A failed pack is allowed; a package that was made must unpack under the strict unzip into an
    // empty folder, with default limits.
    if (MarkedPackage::pack(job)) {
        const QString check = asmFolder + QStringLiteral("/check");
        if (!freshFolder(check))
            return Outcome::Unusable;
        if (!Utilities::unzipFileStrict(job.packagePath, check, UnzipLimits()))
            broken("a marked package does not unpack");
    }
    return Outcome::Ran;
}

// ------------------------------------------------------------ question

Outcome question(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // The fixture: a file holding only the PNG signature, a symbolic link res/out pointing at the
    // assignment folder, and the input as the question JSON; any step failing makes the input
    // unusable.
    const QString assignment = StringHelper::getAssignmentDictrity(kAsmId);
    const QString unpacked = QuestionPackage::paths(kAsmId).unpacked;
    // The unpacked package: a picture, a link that leads out of it, the
    // question JSON.
    if (!freshFolder(assignment) || !QDir().mkpath(unpacked + QStringLiteral("/res")) ||
        !writeFile(unpacked + QStringLiteral("/res/picture.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)) ||
        !QFile::link(assignment, unpacked + QStringLiteral("/res/out")) ||
        !writeFile(StringHelper::getAssignmentJsonPath(kAsmId), data))
        return Outcome::Unusable;

    // Content that does not read as a valid question ends the run normally.
    const QuestionContent content = QuestionContent::read(kAsmId);
    if (!content.isValid())
        return Outcome::Ran;
    // The page path comes from the question id in the input, so it is checked to stay inside the
    // unpacked folder before anything is written there.
    const QString page = QuestionContent::pagePath(kAsmId, content.questionId());
    if (!StringHelper::isInside(unpacked, page))
        broken("the question page lies outside the unpacked folder");
    // The page, read back where the package holds it. Its name comes from the
    // question id, escaped; a long one is more than a file system holds in
    // one name (the app then finds no page, and shows no text): no page then.
    if (QDir().mkpath(QFileInfo(page).absolutePath()) &&
        writeFile(page, "<html><body><p>认识四季：春天&nbsp;花开<img src=\"a.png\"></p></body></html>")) {
        // value_or(QString()) folds a failed read and an empty read into one case; both mean the
        // written page was lost.
        if (QuestionContent::pageText(page).value_or(QString()).isEmpty())
            broken("the question page reads empty");
    }
    // The cleaned base is compared two ways: lexically, where a path equal to the base names the
    // folder itself, and canonically, where links are resolved so a path through res/out that
    // leaves the folder is caught.
    const QString base = QDir::cleanPath(unpacked);
    for (const QuestionResource &resource : content.resources()) {
        (void)QuestionContent::iconName(resource.fileSuffix);
        (void)QuestionContent::opening(resource.fileSuffix);
        (void)QuestionContent::documentTitle(resource.resourceName);
        // Resources without an openable path are skipped; only those with one are checked.
        if (const auto path = QuestionContent::openablePath(kAsmId, resource)) {
            if (!StringHelper::isInside(base, *path) || *path == base)
                broken("an attachment lies outside the unpacked folder");
            // canonicalFilePath is empty for a path that does not exist, so only existing files
            // get the link check.
            const QString real = QFileInfo(*path).canonicalFilePath();
            if (!real.isEmpty() && !StringHelper::isInside(QFileInfo(unpacked).canonicalFilePath(), real))
                broken("an attachment is reached through a link");
        }
    }
    return Outcome::Ran;
}

// ------------------------------------------------------------ class circle

Outcome feed(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // The reply is parsed once as the server's text; an absent parse is still handed to apply for
    // both pages.
    const std::optional<QJsonValue> answer = Reply::textJson(data, "text/html; charset=utf-8");
    ClassCircleFeed circle;
    // The first page comes from pulling down; the same reply is then applied as the next page,
    // which must add no post a second time.
    ClassCircleFeed::Request first = circle.pullDown();
    circle.apply(first, answer, kUser);
    // The same page again as the next one: nothing shown twice.
    if (const auto next = circle.pullUp())
        circle.apply(*next, answer, kUser);
    QSet<QString> ids;
    // Posts with an empty id are never reported as repeats, though their empty id is still
    // recorded.
    for (const auto &post : std::as_const(circle.contentDataSource)) {
        if (!post->messageId.isEmpty() && ids.contains(post->messageId))
            broken("a post is shown twice");
        ids.insert(post->messageId);
    }
    // holdsPost needs a parsed reply, so it runs only when there is one.
    if (answer)
        (void)ClassCircleFeed::holdsPost(*answer, kUser, QStringLiteral("今天的照片"));

    // Rows are built at a width of 375 and every range list is checked against the text it
    // indexes.
    const YMTextDataList rows = ClassCircleFeed::buildRows(circle.contentDataSource, 375);
    for (const QSharedPointer<YMTextData> &row : rows) {
        (void)ClassCircleFeed::rowHeight(*row, false);
        checkRanges(row->attributedDataShuoshuo, row->completionShuoshuo, "a text range lies outside its text");
        // A favour range covers its name as the line shows it.
        for (const RangeEntry &entry : std::as_const(row->attributedDataFavour))
            if (!entry.range.isWithin(row->completionFavour.size()) ||
                row->completionFavour.mid(entry.range.location, entry.range.length) !=
                    YMTextData::displayText(entry.value))
                broken("a favour range does not cover its name");
        // One range list per comment line is required before each pair is checked by index.
        if (row->attributedDataReply.size() != row->completionReplySource.size())
            broken("a comment without its ranges");
        for (qsizetype i = 0; i < row->completionReplySource.size(); ++i)
            checkRanges(row->attributedDataReply.at(i), row->completionReplySource.at(i),
                        "a comment range lies outside its line");
    }
    // The teacher's own changes on the first post.
    if (!circle.contentDataSource.isEmpty()) {
        // Add a favour and a comment, remove that last comment, try removal at index -1, remove
        // the favour; then rows are rebuilt at width 200 from the earlier rows, with no deadline,
        // and all folded.
        WFMessageBody &post = *circle.contentDataSource.first();
        post.addFavour(kUser);
        post.addComment(kUser, QStringLiteral("[em:1:]好"));
        post.removeComment(post.posterReplies.size() - 1);
        post.removeComment(-1);
        post.removeFavour(kUser);
        ClassCircleFeed::foldAll(
            ClassCircleFeed::buildRows(circle.contentDataSource, 200, rows, QDeadlineTimer(QDeadlineTimer::Forever)));
    }
    return Outcome::Ran;
}

// ------------------------------------------------------------ rich text

Outcome richText(const QByteArray &data)
{
    // Needs no home: only text processing and layout run here.
    const QString text = QString::fromUtf8(data);
    const QString display = YMTextData::displayText(text);
    const auto codes =
        ILRegularExpressionManager::itemIndexesWithPattern(ILRegularExpressionManager::emoticonPattern(), text);
    // An absent result means the emoticon pattern failed to compile, which no input should cause.
    if (!codes)
        broken("the emoticon pattern does not compile");
    for (const TextRange &range : *codes)
        if (!range.isWithin(text.size()))
            broken("an emoticon lies outside its text");
    // After the shift by 1, each emoticon range's start must lie inside the display text and fall
    // on a space there.
    for (const TextRange &range : ILExtension::offsetRangesInArrayBy(*codes, 1))
        if (!range.isWithin(display.size()) || display.at(range.location) != QLatin1Char(' '))
            broken("an emoticon's place in the display text is wrong");
    (void)ILExtension::itemsForPattern(text, ILRegularExpressionManager::emoticonPattern(), 1);
    // Phone and web link ranges are found in the display text and checked against it together.
    RangeEntryList ranges = ILRegularExpressionManager::matchMobileLink(display);
    ranges += ILRegularExpressionManager::matchWebLink(display);
    checkRanges(ranges, display, "a link lies outside its text");
    // Two widths: 230 as a row uses, and 12, narrow enough to force breaks within most words.
    for (const double width : {230.0, 12.0})
        layOut(text, display, ranges, width);
    return Outcome::Ran;
}

// ------------------------------------------------------------ chat

QList<std::pair<bool, QByteArray>> chatFrames(const QByteArray &data)
{
    // Chunks split on byte 0x01; one trailing newline is dropped; a leading 'T' makes a text frame
    // and 'B' a binary one, that byte removed; anything else is skipped. Example: "Thi\n\x01Bab"
    // gives (true, "hi") and (false, "ab").
    QList<std::pair<bool, QByteArray>> frames;
    for (const QByteArray &chunk : data.split('\x01')) {
        const QByteArray frame = chunk.endsWith('\n') ? chunk.chopped(1) : chunk;
        if (frame.startsWith('T'))
            frames.append({true, frame.mid(1)});
        else if (frame.startsWith('B'))
            frames.append({false, frame.mid(1)});
    }
    return frames;
}

namespace {

// Hands what the frames bring to the kit, as the kit's own listener does.
class KitListener : public ImServiceListener
{
public:
    // Non-empty voice media are kept for decoding later, then the whole batch goes to the kit,
    // whose result is returned unchanged.
    bool serviceReceived(const QList<ImMessage> &messages, int left) override
    {
        for (const ImMessage &m : messages) {
            if (m.kind == ImMessageKind::Voice && !m.media.isEmpty())
                voices.append(m.media);
        }
        return ImKit::shared().receiveMessages(messages, left);
    }
    QList<QByteArray> voices;
};

// The kit's receive delegate, as the home screen is: each message with the
// number still to come in its delivery.
class KitReceiver : public QObject, public ImReceiveMessageDelegate
{
public:
    // The only rule checked here: the count still to come is never negative.
    void onMessageReceived(const ImMessage &, int left) override
    {
        if (left < 0)
            broken("the kit told of fewer than no messages to come");
    }
};

// A conversation as its screen lists it: each message, with its time above
// it where it starts a run.
void showConversation(const ImConversation &conversation, const QDateTime &now)
{
    (void)ImTime::listText(conversation.sentTime, now);
    // The model loads the latest messages; the per-message time text is made only for rows that
    // start a run.
    ImMessageListModel model(conversation.conversationType, conversation.targetId);
    model.loadLatest();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.showsTime(row))
            (void)ImTime::messageText(model.message(row).sentTime, now);
}

// Three rules tie decode, frame count and duration. Decoding succeeds exactly when the count is
// between 0 and kMaxFrames; the output holds frames times kFrameSamples times 2 bytes, so 10
// frames give 20 times kFrameSamples; a duration is non-negative exactly when the count is.
void decodeVoice(const QByteArray &amr)
{
    const std::optional<QByteArray> pcm = ImAmrCodec::decode(amr);
    const int frames = ImAmrCodec::frameCount(amr);
    if (pcm.has_value() != (frames >= 0 && frames <= ImAmrCodec::kMaxFrames))
        broken("a voice decodes but has no frame count or is too long, or the reverse");
    if (pcm && pcm->size() != qsizetype(frames) * ImAmrCodec::kFrameSamples * 2)
        broken("a voice decodes to another length than its frames");
    if ((ImAmrCodec::durationSeconds(amr) >= 0) != (frames >= 0))
        broken("a voice has a length but no frames, or the reverse");
}

} // namespace

Outcome chat(const QByteArray &data)
{
    // The store is closed first so it reopens on an emptied folder and no messages carry over from
    // an earlier input.
    if (home().isEmpty())
        return Outcome::Unusable;
    const QString store = home() + QStringLiteral("/chat");
    ImKit &kit = ImKit::shared();
    kit.closeStore();
    if (!freshFolder(store) || !kit.openStore(store))
        return Outcome::Unusable;

    const QList<std::pair<bool, QByteArray>> frames = chatFrames(data);
    KitListener listener;
    KitReceiver receiver;
    // The delegate is set only while frames are read and queued events drained; clearing it
    // afterwards leaves the kit no pointer to this stack-local receiver once the function returns.
    kit.setReceiveMessageDelegate(&receiver);
    ImWebSocketService::readFrames(frames, &listener);
    drainEvents();
    kit.setReceiveMessageDelegate(nullptr);

    // Every binary frame is decoded raw, and every voice the listener saw is decoded too.
    for (const auto &[isText, frame] : frames)
        if (!isText)
            decodeVoice(frame);
    for (const QByteArray &voice : std::as_const(listener.voices))
        decodeVoice(voice);

    // A fixed time keeps the list and message time texts the same on every run; each stored file
    // must resolve to a parent directory equal to the media folder, so names holding ".." or links
    // are caught.
    const QString media = QDir(store + QStringLiteral("/media")).canonicalPath();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, ImTime::zone());
    for (const ImConversation &c :
         kit.getConversationList({ImConversationType::Private, ImConversationType::Discussion})) {
        for (const ImMessage &m : kit.getLatestMessages(c.conversationType, c.targetId, 50)) {
            if (m.mediaPath.isEmpty())
                continue;
            const QFileInfo file(m.mediaPath);
            if (file.canonicalPath() != media)
                broken("a message's file lies outside the store's media folder");
            // A file that cannot be opened is skipped; one that opens must hold media of its
            // message's kind, and voices must keep the decode rules.
            QFile f(m.mediaPath);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            if (!ImMedia::acceptable(m.kind, bytes))
                broken("the store kept media of the wrong kind");
            if (m.kind == ImMessageKind::Voice)
                decodeVoice(bytes);
        }
        // Each conversation is listed as its screen shows it, then marked read.
        showConversation(c, now);
        kit.clearMessagesUnreadStatus(c.conversationType, c.targetId);
    }
    drainEvents();
    return Outcome::Ran;
}

// ------------------------------------------------------------ library

Outcome library(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // The library folder lies under the home; item paths are checked against it whether or not it
    // exists.
    const QString folder = home() + QStringLiteral("/Treasury");
    const QJsonObject answer = Reply::object(Reply::textJson(data, "text/html; charset=utf-8"));
    (void)ReplyHandler::check(answer);

    // For each second-level category: its collapsed grid shows at most eight albums, row counts
    // are computed and the category is made the only selection.
    const TreasuryModeList cate2s = cate2ModesFromJson(answer.value(QStringLiteral("cate2List")).toArray());
    for (const auto &cate2 : cate2s) {
        const TreasuryModeList cate3s = cate3ModesFromJson(cate2->TCateListArr);
        const TreasuryModeList shown = CategoryGrid::collapsed(cate3s);
        if (shown.size() > 8)
            broken("a collapsed grid shows more than eight albums");
        (void)CategoryGrid::collapsedRows(cate3s.size());
        (void)CategoryGrid::rowsFor(cate3s.size());
        CategoryGrid::selectOnly(cate3s, cate2->TCateId);
        (void)CategoryGrid::findEntry(cate2s, cate2->TCateId);
    }
    for (const auto &album : albumsFromJson(answer.value(QStringLiteral("cate3List")).toArray()))
        (void)jsonInt(QJsonValue(album->libraryCount.text()));
    for (const auto &topic : topicsFromJson(answer.value(QStringLiteral("topicList")).toArray()))
        (void)topic->topicName.text();

    for (const auto &item : libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray())) {
        (void)item->favoured();
        // An empty path means no local copy; otherwise the file must sit directly in the library
        // folder and inside it.
        const QString path = LibraryFiles::localPath(folder, *item);
        if (!path.isEmpty() && (QFileInfo(path).absolutePath() != folder || !StringHelper::isInside(folder, path)))
            broken("a library item's file lies outside the library folder");
        // An invalid address is allowed; a valid one must use http or https.
        const QUrl online = LibItemOpening::onlineUrl(*item);
        if (online.isValid() && online.scheme() != QLatin1String("http") && online.scheme() != QLatin1String("https"))
            broken("a library item opens an address that is not http");
        (void)LibItemOpening::online(*item);
        if (!path.isEmpty())
            (void)LibItemOpening::local(*item, path);
    }
    return Outcome::Ran;
}

// ------------------------------------------------------------ attendance

Outcome attendance(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // The reply is read as server text; records and the counts text come from the same object.
    const QJsonObject reply = Reply::object(Reply::textJson(data, "text/html; charset=utf-8"));
    (void)Reply::errorCode(reply);
    const ATStatusModeList records = Attendance::records(reply);
    (void)Attendance::countsText(reply);
    for (const auto &record : records)
        (void)Attendance::badgeImage(jsonInt(QJsonValue(record->ATStatus.text())));
    // Select-all must choose every record; then the middle one is toggled (index 2 of 5) and
    // select-all pressed again.
    ATBatchSelection selection(records);
    selection.pressAll();
    if (selection.chosen().size() != records.size())
        broken("select-all did not choose every child");
    if (!records.isEmpty())
        selection.toggle(int(records.size() / 2));
    selection.pressAll();
    (void)Attendance::joinedIds(selection.chosen());
    TileGridLayout grid;
    grid.itemSize = QSizeF(80, 100);
    grid.insets = QMarginsF(10, 10, 10, 10);
    // At most 4000 tiles are laid out; the height comes at width 375, and the frame of the last
    // tile only when there is one.
    const int count = int(std::min<qsizetype>(records.size(), 4000));
    (void)grid.contentHeight(375, count);
    if (count > 0)
        (void)grid.frame(375, count - 1);
    return Outcome::Ran;
}

// ------------------------------------------------------------ cameras

Outcome cameras(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // The camera list is cleared first so only this reply's cameras are checked.
    ModifyMode &state = ModifyMode::shareModify();
    state.CamArr.clear();
    state.applyCamReply(data, "text/html; charset=utf-8");
    for (const auto &camera : std::as_const(state.CamArr)) {
        // An empty address is allowed; any other must be http, https or rtsp.
        const QUrl url = CameraStream::playableUrl(camera->cameraUrl);
        const QString scheme = url.scheme();
        if (!url.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("rtsp"))
            broken("a camera plays an address that is not http or rtsp");
        (void)CameraStream::locationText(*camera);
    }
    // The same bytes are then read as a chat reply for the selected class, and queued work is run.
    state.selectedClassId = kClassId;
    state.applyChatReply(data, "text/html; charset=utf-8");
    drainEvents();
    return Outcome::Ran;
}

// ------------------------------------------------------------ class list

Outcome classList(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // The reply comes packed; the walk starts where it is unpacked.
    const std::optional<QByteArray> body = packed(data);
    if (!body)
        return Outcome::Unusable;
    const QString path = StringHelper::getUserInfoPath(kUser);
    // The file is removed first, so the reported written flag must match whether it exists
    // afterwards.
    QFile::remove(path);
    const Reply::StoredReply stored =
        Reply::packedJsonStored(*body, path, qsizetype(AppSettings::instance().maxUnpackedBytes));
    if (stored.written != QFileInfo::exists(path))
        broken("the teacher information is reported written but is not there, or the reverse");

    // Selection and students are cleared, the school is set from the stored reply, then the class
    // list is read from the stored file and capped.
    ModifyMode &state = ModifyMode::shareModify();
    state.selectedClassId.clear();
    state.SelectClassStudentList.clear();
    state.schoolInf = SchoolMode(jsonText(Reply::object(stored.reply).value(QStringLiteral("schoolId"))),
                                 jsonText(Reply::object(stored.reply).value(QStringLiteral("schoolName"))));
    state.getClassListFromInfoPlist();
    if (state.classListDic.size() > ModifyMode::kMaxClasses)
        broken("more classes than a teacher may have");
    // Ids are gathered first; each class is then selected in turn and its children counted against
    // the cap.
    QStringList ids;
    for (const QVariantMap &dic : std::as_const(state.classListDic)) {
        const auto model = ClassModel::fromDictionary(dic);
        ids.append(model->classId.text());
    }
    for (const QString &id : std::as_const(ids)) {
        state.changeClass(id);
        if (state.SelectClassStudentList.size() > ModifyMode::kMaxChildrenPerClass)
            broken("more children than a class may have");
        (void)state.GetselectedClassName();
        (void)state.GetClassName(id);
    }
    // An unknown class must leave no selection, not keep the last class chosen in the loop.
    state.changeClass(QStringLiteral("no such class"));
    if (!state.selectedClassId.isEmpty() || !state.SelectClassStudentList.isEmpty())
        broken("an unknown class became the selected one");
    return Outcome::Ran;
}

// ------------------------------------------------------------ assignments

namespace {

// The publishing line as the title row and the marking header draw it: the
// grey part within the line, and the markup showing the line as text.
void checkPublishLine(const QString &line)
{
    // The line must keep its two fixed labels, its grey part must fit inside it, and its markup
    // must read back as exactly the same text.
    if (!line.startsWith(QStringLiteral("发布:")) || !line.contains(QStringLiteral(" 截止:")))
        broken("the publishing line lost its words");
    if (TaskTitle::greyLength(line) > line.size())
        broken("the grey part reaches past the publishing line");
    if (QTextDocumentFragment::fromHtml(TaskTitle::publishMarkup(line)).toPlainText() != line)
        broken("the publishing line's markup shows other text");
}

} // namespace

// The reply is packed first and read through the unpacker; time is fixed so row looks and publish
// lines do not depend on the clock.
Outcome assignments(const QByteArray &data)
{
    if (home().isEmpty())
        return Outcome::Unusable;
    // Both replies come packed; the walk starts where they are unpacked.
    const std::optional<QByteArray> body = packed(data);
    if (!body)
        return Outcome::Unusable;
    const std::optional<QJsonValue> reply = Reply::packedJson(*body);
    (void)ReplyHandler::check(reply);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    // As the assignment list: each row, and each assignment's title row
    // (the marking header draws the same lines).
    const AsmModeList list = AsmList::records(reply);
    // Each assignment's list row and its publishing line are checked.
    for (const auto &record : list) {
        (void)AsmList::rowLook(*record, now.toSecsSinceEpoch());
        checkPublishLine(TaskTitle::publishLine(*record, now));
    }

    // As the hub's hand-in list of one assignment, merged with the rows of
    // two children this device holds (read here from memory: the merge and
    // the statements it writes back, without a disk's sync per input) and
    // the selected class's three children.
    const QList<DataBase::Row> rows{
        {{QStringLiteral("stuId"), kStuId},
         {QStringLiteral("statusId"), QStringLiteral("7")},
         {QStringLiteral("score"), QStringLiteral("3")}},
        {{QStringLiteral("stuId"), QStringLiteral("300102")}, {QStringLiteral("statusId"), QStringLiteral("5")}}};
    // Three children in the selected class, two of them with rows this device holds.
    StuModeList classChildren;
    for (const QString &id : {kStuId, QStringLiteral("300102"), QStringLiteral("300103")}) {
        auto child = QSharedPointer<StuMode>::create();
        child->studentId = id;
        child->studentName = QStringLiteral("小朋友") + id;
        classChildren.append(child);
    }
    const QList<HandInList::MergedChild> merged =
        HandInList::merge(Reply::object(reply).value(QStringLiteral("assignList")).toArray(), classChildren, rows);
    (void)HandInList::rowUpdates(merged, kAsmId);
    // A copy is kept before sorting so the sort can be checked to keep each child as often as it
    // appeared.
    StuAsmModeList shown = HandInList::shownChildren(merged);
    const StuAsmModeList before = shown;
    HandInList::sortAsmStu(shown);
    // Each child stays in the grid once, whatever its status.
    if (shown.size() != before.size())
        broken("sorting changed the number of children");
    for (const auto &child : before)
        if (std::count(shown.cbegin(), shown.cend(), child) != std::count(before.cbegin(), before.cend(), child))
            broken("sorting lost or repeated a child");
    // The counts must hold 0 ≤ finished ≤ handed in ≤ children shown.
    const qint64 done = HandInList::finishedCount(shown);
    const qint64 handedIn = HandInList::totalCount(shown);
    if (done < 0 || done > handedIn || handedIn > shown.size())
        broken("more children done than handed in, or handed in than shown");
    // Each merged child's tile flowers, and the flowers lit on opening from its score, must stay
    // within the fixed counts.
    for (const HandInList::MergedChild &child : merged) {
        const HandInList::TileLook look = HandInList::tileLook(*child.record, child.hasRow);
        if (look.flowers < 0 || look.flowers > HandInList::kMaxFlowers)
            broken("a tile draws more flowers than it has room for");
        // The marking screen opens on the child's score and lights its flowers.
        const int lit = MarkingConversation::litFlowers(MarkingConversation::openingScore(child.record->score));
        if (lit < 0 || lit > MarkingConversation::kFlowers)
            broken("the marking screen lights more flowers than it has");
    }
    // A default assignment stands in when the list is empty, so the class line and publishing line
    // are still made.
    const AsmMode none;
    const AsmMode &assignment = list.isEmpty() ? none : *list.first();
    (void)TaskTitle::classLine(QStringLiteral("大一班"), done, handedIn, assignment);
    checkPublishLine(TaskTitle::publishLine(assignment, now));
    return Outcome::Ran;
}

} // namespace fuzz
