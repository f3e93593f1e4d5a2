// Chat with parents from the teacher's side, against the sandbox's chat
// service running in-process on loopback: the connection after sign-in,
// the conversation list and the partner picker, messages both ways (text,
// album and camera pictures, a recorded voice), being signed in elsewhere,
// and log-out.
#include "app/ui/HomeScreenFixture.h"
#include "support/ChatTestService.h"
#include "support/ImTestClient.h"
#include "support/PulseAudioServer.h"

#include "app/ui/AppDelegate.h"
#include "communication/ui/ConversationViewController.h"
#include "communication/ui/TableViewController.h"
#include "communication/ui/TakerTableViewCell.h"
#include "core/ui/Common.h"
#include "platform/im/ImAmrCodec.h"
#include "platform/im/ImConversationListModel.h"
#include "platform/im/ImMessageListModel.h"
#include "platform/im/ImVoicePlayer.h"
#include "platform/im/ImWebSocketService.h"
#include "platform/ui/ImCameraViewController.h"
#include "platform/ui/ImEmojiBoardView.h"
#include "platform/ui/ImImagePreviewController.h"
#include "platform/ui/ImInputBar.h"
#include "platform/ui/ImKitIcons.h"
#include "platform/ui/ImPluginBoardView.h"
#include "platform/ui/ImTableView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PhotoGridViewController.h"
#include "platform/ui/PhotoPickerController.h"
#include "platform/ui/AssetGridCell.h"
#include "platform/ui/RefreshControl.h"
#include "support/ui/Pointer.h"
#include "support/ui/ScreenFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>

using namespace home_test;

class TestChatScreens : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void connectsAfterSignInAndCountsTheParentsMessages();
    void refusedToken_data();
    void refusedToken();
    void pickerListsPartnersAndOpensAConversation();
    void failedPartnerReloadStopsTheSpinner();
    void textPicturesAndVoiceReachTheParent();
    void keyboardGivesWayToTheConversation();
    void oneTapWhileTypingOpensAPicture();
    void signedInElsewhere();
    void logOutEndsTheChat();

private:
    void signInWithChat();
    ChatListViewController *openContacts();
    TableViewController *openPicker(ChatListViewController *list);
    ConversationViewController *pickFirstPartner(TableViewController *picker);
    AlertView *openAlert();

    std::unique_ptr<QTemporaryDir> m_audioDir;
    std::unique_ptr<PulseAudioServer> m_pulse;
    std::unique_ptr<ChatTestService> m_chat;
};

namespace {

const QString kSignedInElsewhere = QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！");

QStringList texts(const QList<ImMessage> &messages)
{
    QStringList list;
    for (const ImMessage &m : messages)
        list << m.summary();
    return list;
}

// Types text as a keyboard with an input method does, one character a key.
void type(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Ticks the first photo of the album the screen presents and taps "done".
bool chooseFirstPhoto(BaseViewController *screen)
{
    auto *album = qobject_cast<PhotoPickerController *>(screen->presentedViewController());
    if (!album || !QTest::qWaitFor([album] { return album->gridViewController()->cellAt(0) != nullptr; }))
        return false;
    AssetGridCell *photo = album->gridViewController()->cellAt(0);
    QTest::mouseClick(photo, Qt::LeftButton, {}, photo->rect().center());
    QTest::mouseClick(album->navigationBar()->rightWidget(), Qt::LeftButton);
    return true;
}

} // namespace

void TestChatScreens::initTestCase()
{
    setUpCase();
    // The sound server comes first: Qt looks for devices once per process.
    if (PulseAudioServer::isInstalled()) {
        m_audioDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tc-pa-XXXXXX"));
        m_pulse = std::make_unique<PulseAudioServer>(m_audioDir->path());
    }
}

void TestChatScreens::cleanupTestCase()
{
    m_pulse.reset();
}

void TestChatScreens::init()
{
    setUp();
    m_chat = std::make_unique<ChatTestService>();
    QVERIFY(m_chat->isRunning());
    ImKit::shared().setService(std::make_unique<ImWebSocketService>(m_chat->url()));
    m_im = nullptr;
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                             {QStringLiteral("token"), m_chat->tokenFor(QStringLiteral("100001"))}}));
    // One picture in the photo library.
    const QString photos = m_home->filePath(QStringLiteral("Pictures"));
    QDir().mkpath(photos);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    QVERIFY(photo.save(photos + QStringLiteral("/garden.png")));
    AppSettings::instance().photosDir = photos;
}

void TestChatScreens::cleanup()
{
    tearDown();
    m_chat.reset();
}

void TestChatScreens::signInWithChat()
{
    startApp();
    signIn();
    QTRY_COMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Connected));
    QTRY_VERIFY(m_vc->classSelectView());
    tapRow(m_vc->classSelectView()->ClassSelectTableView(), s("大一班"));
    QTRY_COMPARE(ModifyMode::shareModify().ChatArr.size(), 1);
}

ChatListViewController *TestChatScreens::openContacts()
{
    QTest::mouseClick(m_vc->BSCContact(), Qt::LeftButton);
    auto *list = qobject_cast<ChatListViewController *>(m_nav->topViewController());
    return list;
}

TableViewController *TestChatScreens::openPicker(ChatListViewController *list)
{
    QTest::mouseClick(list->navigationItem()->rightBarButton(), Qt::LeftButton);
    auto *picker = qobject_cast<TableViewController *>(m_nav->topViewController());
    return picker;
}

ConversationViewController *TestChatScreens::pickFirstPartner(TableViewController *picker)
{
    QTableWidget *table = picker->tableView();
    if (!QTest::qWaitFor([table] { return table->rowCount() > 0; }))
        return nullptr;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    return qobject_cast<ConversationViewController *>(m_nav->topViewController());
}

AlertView *TestChatScreens::openAlert()
{
    for (AlertView *alert : AlertView::openAlerts())
        if (alert->message() == kSignedInElsewhere)
            return alert;
    return nullptr;
}

// After sign-in the kit connects with the server's token and knows the
// teacher; a parent's message raises the unread total, the contacts badge
// and the row's count, and reading the conversation clears them.
void TestChatScreens::connectsAfterSignInAndCountsTheParentsMessages()
{
    signInWithChat();
    QCOMPARE(ImKit::shared().currentUserId(), QStringLiteral("100001"));
    QCOMPARE(m_server->count(QStringLiteral("Common.action?getChatToken")), 1);
    ImUserInfo me;
    QVERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("100001"), &me));
    QCOMPARE(me.name, QStringLiteral("t01"));
    QTRY_VERIFY(m_vc->ContactNum());
    QVERIFY(!m_vc->ContactNum()->isVisible());

    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("501"))), QStringLiteral("success:501"));
    parent.sendText(ImConversationType::Private, QStringLiteral("100001"), s("老师您好"));
    parent.sendText(ImConversationType::Discussion, QStringLiteral("d5"), s("大家好"));
    QTRY_COMPARE(m_vc->UnReadChatNum(), QStringLiteral("2"));
    QVERIFY(m_vc->ContactNum()->isVisible());
    QCOMPARE(m_vc->ContactNum()->text(), QStringLiteral("2"));

    ChatListViewController *list = openContacts();
    QVERIFY(list);
    QCOMPARE(list->navigationItem()->title(), s("家校联系"));
    ImConversationListModel *rows = list->conversationListModel();
    QTRY_COMPARE(rows->rowCount(), 2);
    // Newest first: the discussion, by its name; then the child's parents,
    // by the child's name from the partner list.
    QCOMPARE(rows->title(0), s("大一班家长群"));
    QCOMPARE(rows->title(1), s("王小明"));
    QCOMPARE(rows->index(1).data(ImConversationListModel::UnreadRole).toInt(), 1);
    QCOMPARE(rows->index(1).data(ImConversationListModel::SummaryRole).toString(), s("老师您好"));

    ImTableView *table = list->conversationListTableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowCenter(1));
    auto *chat = qobject_cast<ConversationViewController *>(m_nav->topViewController());
    QVERIFY(chat);
    QCOMPARE(chat->navigationItem()->title(), s("王小明"));
    QCOMPARE(chat->targetId(), QStringLiteral("501"));
    QCOMPARE(texts(ImKit::shared().getLatestMessages(1, QStringLiteral("501"), 10)), QStringList{s("老师您好")});
    QTRY_COMPARE(ImKit::shared().totalUnreadCount(), 1);

    // A message arriving while the conversation is open is read at once.
    parent.sendText(ImConversationType::Private, QStringLiteral("100001"), s("谢谢"));
    QTRY_COMPARE(chat->conversationDataRepository()->rowCount(), 2);
    QCOMPARE(ImKit::shared().totalUnreadCount(), 1);

    m_nav->popToRootViewController(false);
    QTRY_COMPARE(m_vc->ContactNum()->text(), QStringLiteral("1"));
}

void TestChatScreens::refusedToken_data()
{
    QTest::addColumn<bool>("expired");
    QTest::newRow("forged") << false;
    QTest::newRow("expired") << true;
}

// A token the service cannot verify, or one that has run out, is refused;
// the app only logs it and keeps working without chat.
void TestChatScreens::refusedToken()
{
    QFETCH(bool, expired);
    const QString token =
        expired
            ? m_chat->tokenFor(QStringLiteral("100001"), -10)
            : ChatToken(QByteArray(32, 'z')).issue(QStringLiteral("100001"), QDateTime::currentSecsSinceEpoch() + 60);
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                             {QStringLiteral("token"), token}}));
    QTest::ignoreMessage(QtInfoMsg, "token 无效 ，请确保生成token 使用的appkey 和初始化时的appkey 一致");
    startApp();
    signIn();
    QTRY_VERIFY(m_chat->log().join(QLatin1Char('\n')).contains(QLatin1String("refused a token")));
    QTest::qWait(100);
    QVERIFY(!m_vc->chatListViewController());
    QVERIFY(ImKit::shared().currentUserId().isEmpty());
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("ChatNum")), 0);
    QVERIFY(AlertView::openAlerts().isEmpty());
    QVERIFY(m_errors.isEmpty());
}

// The picker lists the partners, asks for them at every appearance, and
// picking one pops it at once and opens the conversation over the list.
void TestChatScreens::pickerListsPartnersAndOpensAConversation()
{
    signInWithChat();
    // A second child has a portrait, which the picker loads.
    QImage portrait(40, 40, QImage::Format_RGB32);
    portrait.fill(Qt::blue);
    const QString portraitFile = m_home->filePath(QStringLiteral("p502.png"));
    QVERIFY(portrait.save(portraitFile));
    m_server->routePath(QStringLiteral("/p/502.png"), Action::file(portraitFile, "image/png"));
    QJsonObject withPortrait = child(QStringLiteral("502"), s("李小红"), QStringLiteral("5"));
    withPortrait.insert(QStringLiteral("portraitUrl"), m_server->baseUrl() + QStringLiteral("/p/502.png"));
    m_server->route(QStringLiteral("TeacherInfo.action?getUsersStudentList"),
                    Action::json(QJsonObject{
                        {QStringLiteral("errorCode"), QStringLiteral("0")},
                        {QStringLiteral("studentList"),
                         QJsonArray{child(QStringLiteral("501"), s("王小明"), QStringLiteral("5")), withPortrait}}}));
    ChatListViewController *list = openContacts();
    QVERIFY(list);
    const int asked = m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList"));
    TableViewController *picker = openPicker(list);
    QVERIFY(picker);
    QCOMPARE(list->tablevc(), picker);
    QCOMPARE(picker->navigationItem()->title(), s("学生列表"));
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), asked + 1);
    QCOMPARE(
        m_server->last(QStringLiteral("TeacherInfo.action?getUsersStudentList"))->queryValue(QStringLiteral("classId")),
        QStringLiteral("5"));
    QTRY_COMPARE(picker->tableView()->rowCount(), 2);
    auto *cell = qobject_cast<TakerTableViewCell *>(picker->tableView()->cellWidget(0, 0));
    QVERIFY(cell);
    QCOMPARE(cell->TaName->text(), s("王小明"));
    const QImage shown = cell->TaPicIconview->pixmap().toImage(); // "icon02.png": no portrait address
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, Common::imageNamed(QStringLiteral("icon02.png")).convertToFormat(shown.format()));
    auto *second = qobject_cast<TakerTableViewCell *>(picker->tableView()->cellWidget(1, 0));
    QCOMPARE(second->TaName->text(), s("李小红"));
    QTRY_VERIFY(!second->TaPicIconview->pixmap().isNull());
    QCOMPARE(second->TaPicIconview->pixmap().toImage().pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(picker->rowHeight(), int(picker->height() * 0.1));

    QPointer<TableViewController> gone = picker;
    ConversationViewController *chat = pickFirstPartner(picker);
    QVERIFY(chat);
    QCOMPARE(m_nav->viewControllers(), (QList<BaseViewController *>{m_vc, list, chat}));
    QCOMPARE(chat->navigationItem()->title(), s("王小明"));
    QCOMPARE(chat->conversationType(), int(ImConversationType::Private));
    QCOMPARE(chat->targetId(), QStringLiteral("501"));

    // Back from the conversation returns to the list; a new picker asks again.
    QTest::mouseClick(chat->navigationItem()->leftBarButton(), Qt::LeftButton);
    QTRY_COMPARE(m_nav->topViewController(), list);
    TableViewController *again = openPicker(list);
    QVERIFY(again && again != gone.data());
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), asked + 2);
}

// A reload that fails stops the spinner the teacher pulled, and the rows
// that were there stay.
void TestChatScreens::failedPartnerReloadStopsTheSpinner()
{
    signInWithChat();
    const int before = m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList"));
    TableViewController *picker = openPicker(openContacts());
    QVERIFY(picker);
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), before + 1);
    QTRY_COMPARE(picker->tableView()->rowCount(), 1);
    const int asked = before + 1;
    m_server->route(QStringLiteral("TeacherInfo.action?getUsersStudentList"), Action::status(500));
    picker->refreshControl()->beginRefreshing(); // as a pull does, then:
    Q_EMIT picker->refreshControl()->refreshStarted();
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), asked + 1);
    QTRY_VERIFY(!picker->refreshControl()->isRefreshing());
    QCOMPARE(picker->tableView()->rowCount(), 1);
    QTRY_VERIFY(!m_errors.isEmpty()); // the error's description in the overlay
}

// Text, a picture from the album, a camera still and a 3-second voice reach
// the parent's client; the emoji button brings up album and camera only.
void TestChatScreens::textPicturesAndVoiceReachTheParent()
{
    signInWithChat();
    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("501"))), QStringLiteral("success:501"));
    ConversationViewController *chat = pickFirstPartner(openPicker(openContacts()));
    QVERIFY(chat);
    ImInputBar *bar = chat->chatSessionInputBarControl();

    type(bar->inputTextView(), s("明天记得带水杯"));
    QTest::keyClick(bar->inputTextView(), Qt::Key_Return);
    QTRY_COMPARE(texts(parent.received()), QStringList{s("明天记得带水杯")});
    QCOMPARE(parent.received().first().senderUserId, QStringLiteral("100001"));
    QVERIFY(bar->inputTextView()->text().isEmpty());

    // The input bar: voice switch, text, emoji button; no extension button.
    QVERIFY(bar->switchButton()->isVisible());
    QVERIFY(bar->emojiButton()->isVisible());
    QVERIFY(!bar->additionalButton()->isVisible());
    QVERIFY(bar->switchButton()->x() < bar->inputTextView()->x());
    QVERIFY(bar->emojiButton()->x() > bar->inputTextView()->geometry().right());
    // It opens the album and camera board: it shows the album's picture.
    const auto drawn = [](const QIcon &icon) { return icon.pixmap(30).toImage(); };
    const QImage shownIcon = drawn(bar->emojiButton()->icon());
    QCOMPARE(shownIcon, drawn(QIcon(ImKitIcons::icon(ImKitIcons::Icon::Album, 30))));
    QVERIFY(shownIcon != drawn(QIcon(ImKitIcons::icon(ImKitIcons::Icon::Emoji, 30))));

    ImPluginBoardView *board = chat->pluginBoardView();
    QVERIFY(!board->isVisible());
    QTest::mouseClick(bar->emojiButton(), Qt::LeftButton);
    QVERIFY(board->isVisible());
    QVERIFY(!chat->emojiBoardView()->isVisible());
    QCOMPARE(board->itemTags(), (QList<int>{1001, 1002}));

    QTest::mouseClick(board->itemButton(1001), Qt::LeftButton);
    QVERIFY(chooseFirstPhoto(chat));
    QTRY_COMPARE(parent.received().size(), 2);
    const ImMessage picture = parent.received().at(1);
    QCOMPARE(picture.kind, ImMessageKind::Image);
    QCOMPARE(QImage::fromData(picture.media).size(), QSize(64, 48));

    QTest::mouseClick(bar->emojiButton(), Qt::LeftButton);
    QTest::mouseClick(board->itemButton(1002), Qt::LeftButton);
    auto *camera = qobject_cast<ImCameraViewController *>(chat->presentedViewController());
    QVERIFY(camera);
    QTRY_VERIFY(camera->useButton()->isEnabled());
    QTest::mouseClick(camera->useButton(), Qt::LeftButton);
    QTRY_COMPARE(parent.received().size(), 3);
    QVERIFY(!QImage::fromData(parent.received().at(2).media).isNull());

    // The teacher's own list shows all three as sent.
    QTRY_COMPARE(chat->conversationDataRepository()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        QTRY_COMPARE(chat->conversationDataRepository()->message(row).status, ImSentStatus::Sent);

    if (!m_pulse || !m_pulse->isRunning())
        QSKIP("no sound server for the voice message");
    QTest::mouseClick(bar->switchButton(), Qt::LeftButton);
    QVERIFY(bar->recordButton()->isVisible());
    const QPoint centre = bar->recordButton()->rect().center();

    // Too short a voice is not sent. (Let go at once: a busy machine may
    // stretch any wait of the test past the second.)
    QTest::mousePress(bar->recordButton(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(bar->recordButton(), Qt::LeftButton, {}, centre);
    QTRY_VERIFY(m_errors.contains(s("说话时间太短")));

    // A voice of three seconds takes three seconds; a busy machine may hold
    // the button longer, and the voice is as long as it was held.
    QElapsedTimer pressed;
    pressed.start();
    QTest::mousePress(bar->recordButton(), Qt::LeftButton, {}, centre);
    QTest::qWait(3000);
    QTest::mouseRelease(bar->recordButton(), Qt::LeftButton, {}, centre);
    const double held = pressed.elapsed() / 1000.0;
    QTRY_COMPARE_WITH_TIMEOUT(parent.received().size(), 4, 10000);
    const ImMessage voice = parent.received().at(3);
    QCOMPARE(voice.kind, ImMessageKind::Voice);
    QVERIFY2(voice.duration >= 3 && voice.duration <= std::lround(held),
             qPrintable(QStringLiteral("%1 s for %2 s held").arg(voice.duration).arg(held)));
    const std::optional<QByteArray> pcm = ImAmrCodec::decode(voice.media);
    QVERIFY(pcm);
    const double seconds = double(pcm->size()) / 2 / ImAmrCodec::kSampleRate;
    QVERIFY2(seconds >= 2.8 && seconds <= held + 0.05,
             qPrintable(QStringLiteral("%1 s of sound for %2 s held").arg(seconds).arg(held)));

    // The parent answers with that voice; a tap plays it, to its end.
    ImMessage answer = voice;
    answer.conversationType = ImConversationType::Private;
    answer.targetId = QStringLiteral("100001");
    parent.send(answer);
    QTRY_COMPARE(chat->conversationDataRepository()->rowCount(), 5);
    const ImMessage incoming = chat->conversationDataRepository()->message(4);
    QCOMPARE(incoming.kind, ImMessageKind::Voice);
    QCOMPARE(incoming.duration, voice.duration);
    ImTableView *list = chat->conversationMessageCollectionView();
    list->scrollToBottom();
    QSignalSpy played(chat->voicePlayer(), &ImVoicePlayer::finished);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowCenter(4));
    QVERIFY(chat->voicePlayer()->isPlaying());
    QCOMPARE(chat->voicePlayer()->currentPath(), incoming.mediaPath);
    QVERIFY(played.wait(tc_test::kWaitMs));
    QVERIFY(!chat->voicePlayer()->isPlaying());
}

// The text field's keyboard gives way: a tap on the messages, scrolling
// them and Escape close it; it never lies over a picture opened full screen;
// and after pictures are chosen in the album it stays down.
void TestChatScreens::keyboardGivesWayToTheConversation()
{
    signInWithChat();
    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("501"))), QStringLiteral("success:501"));
    for (int i = 1; i <= 8; ++i)
        parent.sendText(ImConversationType::Private, QStringLiteral("100001"), s("第%1条消息").arg(i));
    ConversationViewController *chat = pickFirstPartner(openPicker(openContacts()));
    QVERIFY(chat);
    ImMessageListModel *messages = chat->conversationDataRepository();
    QTRY_COMPARE(messages->rowCount(), 8);
    ImInputBar *bar = chat->chatSessionInputBarControl();
    QLineEdit *field = bar->inputTextView();
    ImTableView *list = chat->conversationMessageCollectionView();
    Keyboard &keyboard = Keyboard::shared();
    const QRect shown(0, m_window->height() - Keyboard::keyboardHeight(), m_window->width(),
                      Keyboard::keyboardHeight());
    const auto barBottom = [&] { return bar->mapTo(m_window, QPoint(0, bar->height())).y(); };
    // Up, with the bar riding on it.
    const auto tapField = [&] {
        QTest::mouseClick(field, Qt::LeftButton);
        return field->hasFocus() && QTest::qWaitFor([&] {
                   return keyboard.isVisible() && keyboard.panel()->geometry() == shown && barBottom() == shown.top();
               });
    };
    // Down, and the bar back on the bottom edge (or on the board, when open).
    const auto keyboardIsDown = [&](int board = 0) {
        return !field->hasFocus() && QTest::qWaitFor([&] {
            return !keyboard.isVisible() && !keyboard.panel()->isVisible() && barBottom() == m_window->height() - board;
        });
    };

    QVERIFY(tapField());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowCenter(messages->rowCount() - 1));
    QTRY_VERIFY(!field->hasFocus()); // once the row has had the tap
    QVERIFY(keyboardIsDown());

    QVERIFY(tapField());
    const QPoint at = list->viewport()->rect().center();
    QWheelEvent turn(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &turn);
    QVERIFY(keyboardIsDown());

    QVERIFY(tapField());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(keyboardIsDown());

    // A picture from the album: the keyboard went down for the board and
    // stays down once the album has gone, over the picture just sent.
    QVERIFY(tapField());
    type(field, s("看照片"));
    QTest::mouseClick(bar->emojiButton(), Qt::LeftButton);
    QVERIFY(chat->pluginBoardView()->isVisible());
    QVERIFY(keyboardIsDown(chat->pluginBoardView()->height()));
    QTest::mouseClick(chat->pluginBoardView()->itemButton(1001), Qt::LeftButton);
    QVERIFY(chooseFirstPhoto(chat));
    QVERIFY(!chat->presentedViewController());
    QVERIFY(!field->hasFocus());
    QTRY_COMPARE(messages->rowCount(), 9);
    QCoreApplication::sendPostedEvents(); // what the focus change set off has run
    QVERIFY(!keyboard.isVisible());
    QVERIFY(!keyboard.panel()->isVisible());
    QCOMPARE(field->text(), s("看照片"));
    QTRY_COMPARE(parent.received().size(), 1);
    QCOMPARE(parent.received().first().kind, ImMessageKind::Image);

    // The picture opened full screen while typing: nothing covers it.
    QVERIFY(tapField());
    QTRY_VERIFY(!messages->message(8).mediaPath.isEmpty());
    list->scrollToBottom();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowCenter(8));
    auto *preview = qobject_cast<ImImagePreviewController *>(chat->presentedViewController());
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QVERIFY(!field->hasFocus());
    QTRY_VERIFY(!keyboard.isVisible());
    QTRY_VERIFY(!keyboard.panel()->isVisible());
    QCOMPARE(preview->mapTo(m_window, QPoint(0, preview->height())).y(), m_window->height());
    QTest::mouseClick(preview, Qt::LeftButton);
    QVERIFY(!chat->presentedViewController());
    QVERIFY(!field->hasFocus());
}

// While she types, one tap on a parent's picture opens it. The keyboard
// goes down as well, but only once the picture has had its tap: the
// conversation lays itself out anew for the lower keyboard and shows its
// latest rows, which would move another row under the pointer. The tap
// ends the typing: the keyboard does not come back with the conversation.
void TestChatScreens::oneTapWhileTypingOpensAPicture()
{
    signInWithChat();
    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("501"))), QStringLiteral("success:501"));
    for (int i = 1; i <= 8; ++i)
        parent.sendText(ImConversationType::Private, QStringLiteral("100001"), s("第%1条消息").arg(i));
    QImage drawing(90, 60, QImage::Format_RGB32);
    drawing.fill(QColor(200, 60, 40));
    QBuffer png;
    QVERIFY(png.open(QIODevice::WriteOnly) && drawing.save(&png, "PNG"));
    ImMessage picture;
    picture.conversationType = ImConversationType::Private;
    picture.targetId = QStringLiteral("100001");
    picture.kind = ImMessageKind::Image;
    picture.content = s("[图片]");
    picture.media = png.data();
    parent.send(picture);
    ConversationViewController *chat = pickFirstPartner(openPicker(openContacts()));
    QVERIFY(chat);
    ImMessageListModel *messages = chat->conversationDataRepository();
    QTRY_COMPARE(messages->rowCount(), 9);
    QTRY_VERIFY(!messages->message(8).mediaPath.isEmpty());

    ImInputBar *bar = chat->chatSessionInputBarControl();
    QLineEdit *field = bar->inputTextView();
    ImTableView *list = chat->conversationMessageCollectionView();
    Keyboard &keyboard = Keyboard::shared();
    const int keyboardTop = m_window->height() - Keyboard::keyboardHeight();
    screen_test::tapAt(field, field->rect().center());
    QVERIFY(field->hasFocus());
    type(field, QStringLiteral("hi"));
    // Up, with the bar on it and the latest rows over the bar.
    QTRY_VERIFY(keyboard.isVisible() && bar->mapTo(m_window, QPoint(0, bar->height())).y() == keyboardTop);
    const QPoint at = list->rowCenter(8);
    QVERIFY(list->viewport()->rect().contains(at));

    screen_test::tapAt(list->viewport(), at);
    QTRY_VERIFY(qobject_cast<ImImagePreviewController *>(chat->presentedViewController()));
    auto *preview = qobject_cast<ImImagePreviewController *>(chat->presentedViewController());
    QTRY_COMPARE(preview->image().size(), drawing.size());
    QVERIFY(screen_test::colourNear(preview->image().pixelColor(45, 30), drawing.pixelColor(45, 30)));
    QTRY_VERIFY(!keyboard.isVisible());
    QVERIFY(!field->hasFocus());
    QCOMPARE(field->text(), QStringLiteral("hi"));

    // The typing has ended: closing the picture leaves the keyboard down.
    screen_test::tapAt(preview, preview->rect().center());
    QTRY_VERIFY(!chat->presentedViewController());
    QCoreApplication::sendPostedEvents(); // what the focus change set off has run
    QVERIFY(!field->hasFocus());
    QVERIFY(!keyboard.isVisible());
}

// Another sign-in of the teacher ends this connection with status 6: the
// list and the conversation ask at every appearance; "是" on the
// application's alert logs the client out and brings the sign-in screen.
void TestChatScreens::signedInElsewhere()
{
    signInWithChat();
    AppDelegate app;
    ImKit::shared().setConnectionStatusDelegate(&app);
    ChatListViewController *list = openContacts();
    QVERIFY(list);
    QVERIFY(!openAlert());

    ImTestClient elsewhere(m_chat->url());
    QCOMPARE(elsewhere.connectWith(m_chat->tokenFor(QStringLiteral("100001"))), QStringLiteral("success:100001"));
    QTRY_COMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::KickedOffByOtherClient));
    AlertView *appAlert = openAlert();
    QVERIFY(appAlert); // the application's own, the one question up
    QCOMPARE(AlertView::openAlerts(), QList<AlertView *>{appAlert});

    // Each appearance of the list or a conversation asks again; "否" keeps
    // the screen.
    auto askedBy = [](AlertViewDelegate *screen) -> AlertView * {
        for (AlertView *alert : AlertView::openAlerts())
            if (alert->message() == kSignedInElsewhere && alert->delegate() == screen)
                return alert;
        return nullptr;
    };
    for (int round = 0; round < 2; ++round) {
        ConversationViewController *chat = pickFirstPartner(openPicker(list));
        QVERIFY(chat);
        AlertView *asked = askedBy(chat);
        QVERIFY(asked);
        QVERIFY(asked->clickButton(s("否")));
        QCOMPARE(m_nav->topViewController(), chat);
        // (The list asked too, when the picker left it.)
        if (AlertView *byList = askedBy(list))
            QVERIFY(byList->clickButton(s("否")));
        QTest::mouseClick(chat->navigationItem()->leftBarButton(), Qt::LeftButton);
        QTRY_COMPARE(m_nav->topViewController(), list);
        AlertView *again = askedBy(list);
        QVERIFY(again);
        QVERIFY(again->clickButton(s("否")));
        QCOMPARE(AlertView::openAlerts(), QList<AlertView *>{appAlert});
    }

    const int signIns = m_server->count(QStringLiteral("TeacherLogin.action?iosLogin"));
    QVERIFY(appAlert->clickButton(s("是")));
    QCOMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Unconnected));
    QVERIFY(!ImKit::shared().isStoreOpen());
    QTRY_VERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
    // The remembered password signs her in again, and the chat follows.
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), signIns + 1);
    QTRY_COMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Connected));
    ImKit::shared().setConnectionStatusDelegate(nullptr);
}

// Log-out in the settings also ends the chat: nothing of this teacher
// stays on show or arrives, and the next sign-in connects again.
void TestChatScreens::logOutEndsTheChat()
{
    signInWithChat();
    ImTestClient parent(m_chat->url());
    QCOMPARE(parent.connectWith(m_chat->tokenFor(QStringLiteral("501"))), QStringLiteral("success:501"));
    parent.sendText(ImConversationType::Private, QStringLiteral("100001"), s("在吗"));
    QTRY_COMPARE(ImKit::shared().totalUnreadCount(), 1);

    QTest::mouseClick(m_vc->PersonalCenterBtn(), Qt::LeftButton);
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    settings->didSelectRow(3);
    QTRY_VERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
    QTRY_VERIFY(m_chat->log().contains(QStringLiteral("chat: 100001 left")));
    QCOMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Unconnected));
    QCOMPARE(ImKit::shared().getConversationList({1, 2}).size(), 0);
    QCOMPARE(ImKit::shared().totalUnreadCount(), 0);

    // What the parent writes now waits at the service for the next sign-in.
    parent.sendText(ImConversationType::Private, QStringLiteral("100001"), s("老师？"));
    QTRY_COMPARE(parent.sent().size(), 2);
    QTest::qWait(100);
    QCOMPARE(ImKit::shared().totalUnreadCount(), 0);

    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
    QTest::mouseClick(login->Btn_login, Qt::LeftButton);
    QTRY_COMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Connected));
    QTRY_COMPARE(ImKit::shared().totalUnreadCount(), 2);
    QCOMPARE(m_server->count(QStringLiteral("Common.action?getChatToken")), 2);
}

QTEST_MAIN(TestChatScreens)
#include "tst_chatscreens.moc"
