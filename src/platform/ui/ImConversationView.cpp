/*
 * Runs one conversation's screen. viewDidLoad builds the message list over an ImMessageListModel,
 * the input bar and the two boards, wires their signals into this class's send, record and
 * playback methods, and then loads the latest page. Text and voice go straight to ImKit; pictures
 * pass through a one-worker queue and come back to the main thread to be sent. The boards, the
 * keyboard and the input bar share one bottom strip: showBoard and keyboardMoved set m_board and
 * m_keyboardOverlap, relayout places every widget from those two, and scrollToLatest follows.
 */
#include "ImConversationView.h"

#include "platform/Dispatch.h"
#include "platform/ImKit.h"
#include "platform/im/ImMedia.h"
#include "platform/im/ImMessageListModel.h"
#include "platform/im/ImVoicePlayer.h"
#include "platform/im/ImVoiceRecorder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImCameraViewController.h"
#include "platform/ui/ImEmojiBoardView.h"
#include "platform/ui/ImImagePreviewController.h"
#include "platform/ui/ImInputBar.h"
#include "platform/ui/ImKitIcons.h"
#include "platform/ui/ImMessageCell.h"
#include "platform/ui/ImPluginBoardView.h"
#include "platform/ui/ImTableView.h"
#include "platform/ui/RowPlaces.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardTapDismiss.h"
#include "platform/ui/ProgressHUD.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Pictures are prepared one at a time, so they are sent in the order chosen.
WorkQueue &pictureQueue()
{
    // A function-local static, built on first use and shared by every conversation screen, so
    // pictures sent from two screens also wait on each other.
    static WorkQueue queue(1);
    return queue;
}

} // namespace

ImConversationView::ImConversationView(QWidget *parent) : BaseViewController(parent)
{}

// A recording still running when the screen is destroyed is cancelled, not sent. The active mark
// is cleared here as well as in viewWillDisappear, so it cannot outlive the screen.
ImConversationView::~ImConversationView()
{
    if (m_recorder)
        m_recorder->cancel();
    ImKit::shared().clearActiveConversation(m_type, m_targetId);
}

// Stores the pair so that viewDidLoad can hand it to an input bar built later; before loading,
// m_inputBar is null and relayout returns at once.
void ImConversationView::setInputBarType(int type, int style)
{
    m_barType = type;
    m_barStyle = style;
    if (m_inputBar)
        m_inputBar->setInputBarType(type, style);
    relayout();
}

void ImConversationView::viewDidLoad()
{
    paintBackground(this, QColor(235, 235, 235));
    // A title set by the creator wins; otherwise the user name is used, and failing that the raw
    // target id.
    if (navigationItem()->title().isEmpty())
        navigationItem()->setTitle(m_userName.isEmpty() ? m_targetId : m_userName);

    // Built here rather than in the constructor because it reads m_type and m_targetId, which the
    // creator sets after construction and before the loading step.
    m_model = new ImMessageListModel(m_type, m_targetId, this);
    m_list = new ImTableView(this);
    m_list->setObjectName(QStringLiteral("conversationMessageCollectionView"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Kept in a member because, besides painting rows, the delegate tracks which voice message is
    // playing.
    m_cell = new ImMessageCell(m_list);
    m_list->setItemDelegate(m_cell);
    m_list->setModel(m_model);
    // The clicked row indexes the model directly; clicks still arrive with NoSelection set.
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { didTapMessage(m_model->message(index.row())); });
    // A tap on the messages, or starting to scroll them, ends the typing;
    // the tap still reaches the message under the finger.
    new KeyboardTapDismiss(
        m_list, [] { Keyboard::shared().endEditing(); }, KeyboardTapDismiss::Gestures::TapsAndScrolls);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Paging runs only at value 0. m_loadingEarlier stops the setValue below, which changes
        // the value again, from starting a second load, and a hidden list never pages.
        if (value != 0 || m_loadingEarlier || !m_list->isVisible())
            return;
        // At the top: the page before, keeping the rows where they were.
        m_loadingEarlier = true;
        const RowPlacesCheck::OneChange keepingPlace(m_list);
        const int before = m_list->verticalScrollBar()->maximum();
        if (m_model->loadEarlier()) {
            m_list->doItemsLayout();
            // Rows are added above, so the old content keeps its distance from the bottom. For
            // example, a maximum of 500 before and 1300 after sets the value to 800, and the row
            // that was at the top stays at the top.
            m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum() - before);
        }
        m_loadingEarlier = false;
    });
    connect(m_model, &ImMessageListModel::appended, this, [this](int first, int last) {
        bool mine = false;
        for (int row = first; row <= last; ++row)
            mine = mine || m_model->message(row).outgoing;
        const QScrollBar *bar = m_list->verticalScrollBar();
        // Within 40 pixels of the bottom counts as at the end, so a reader just short of the last
        // row still follows new arrivals.
        const bool atEnd = bar->value() >= bar->maximum() - 40;
        // One read mark and one scroll for a run of arrivals.
        if (!m_followUpPending && (isOnScreen() || mine || atEnd)) {
            // The flag collapses a burst. Each append until the timer fires is absorbed by the
            // follow-up already scheduled, and the scroll decision is the one taken for the first
            // append.
            m_followUpPending = true;
            const bool scroll = mine || atEnd;
            // The kFollowUpMs delay (50 ms) lets the rest of a burst land before the single read
            // mark and scroll.
            Dispatch::after(
                kFollowUpMs,
                [this, scroll] {
                    m_followUpPending = false;
                    // On-screen is checked again when the timer fires, so arrivals scheduled only
                    // because they were hers or at the end are not marked read if the screen is
                    // off show by then.
                    if (isOnScreen())
                        markRead();
                    // The rows scroll up under her finger only once it is
                    // off them.
                    if (scroll)
                        InputGate::whenStill(m_list, this, [this] { scrollToLatest(); });
                },
                this);
        }
    });

    m_inputBar = new ImInputBar(this);
    // Uses the type and style stored by setInputBarType, which may have run before loading.
    m_inputBar->setInputBarType(m_barType, m_barStyle);
    connect(m_inputBar, &ImInputBar::sendText, this, &ImConversationView::sendTextMessage);
    connect(m_inputBar, &ImInputBar::emojiButtonClicked, this, [this] { emojiButtonClicked(); });
    connect(m_inputBar, &ImInputBar::additionalButtonClicked, this, &ImConversationView::extensionButtonClicked);
    // Any switch between text and voice closes an open board.
    connect(m_inputBar, &ImInputBar::modeChanged, this, [this](ImInputBar::Mode) { showBoard(Board::None); });
    connect(m_inputBar, &ImInputBar::recordPressed, this, &ImConversationView::startRecording);
    // Each move relabels both the bar and the HUD: inside the button the slide-up hint shows,
    // outside it the cancel-on-release hint, which matches the bar's willCancel label.
    connect(m_inputBar, &ImInputBar::recordMoved, this, [this](bool inside) {
        if (m_recorder && m_recorder->isRecording()) {
            m_inputBar->setRecording(true, !inside);
            ProgressHUD::showWithStatus(inside ? QStringLiteral("手指上滑，取消发送")
                                               : QStringLiteral("松开手指，取消发送"));
        }
    });
    // The release carries whether the finger was inside, which becomes finishRecording's send
    // flag, so a release outside cancels.
    connect(m_inputBar, &ImInputBar::recordReleased, this, &ImConversationView::finishRecording);
    connect(m_inputBar->inputTextView(), &QLineEdit::textEdited, this, [this] { showBoard(Board::None); });

    m_pluginBoard = new ImPluginBoardView(this);
    // These tags are the values that pluginBoardViewClickedItemWithTag switches on.
    m_pluginBoard->insertItem(ImKitIcons::icon(ImKitIcons::Icon::Album, 36), QStringLiteral("照片"), PluginAlbum);
    m_pluginBoard->insertItem(ImKitIcons::icon(ImKitIcons::Icon::Camera, 36), QStringLiteral("拍摄"), PluginCamera);
    m_pluginBoard->insertItem(ImKitIcons::icon(ImKitIcons::Icon::Location, 36), QStringLiteral("位置"), PluginLocation);
    m_pluginBoard->hide();
    connect(m_pluginBoard, &ImPluginBoardView::itemClicked, this,
            [this](int tag) { pluginBoardViewClickedItemWithTag(tag); });

    m_emojiBoard = new ImEmojiBoardView(this);
    m_emojiBoard->hide();
    // A picked emoji goes in at the cursor and replaces any selection; nothing is sent.
    connect(m_emojiBoard, &ImEmojiBoardView::emojiPicked, this,
            [this](const QString &emoji) { m_inputBar->inputTextView()->insert(emoji); });
    // Mirrors the return key in ImInputBar: blank text stays in the field unsent, and otherwise
    // the field is cleared before sending.
    connect(m_emojiBoard, &ImEmojiBoardView::sendClicked, this, [this] {
        const QString text = m_inputBar->inputTextView()->text();
        if (text.trimmed().isEmpty())
            return;
        m_inputBar->inputTextView()->clear();
        sendTextMessage(text);
    });

    m_player = new ImVoicePlayer(this);
    connect(m_player, &ImVoicePlayer::failed, this,
            [](const QString &message) { ProgressHUD::showErrorWithStatus(message); });
    // When playback ends, the cell's playing message is reset to 0.
    connect(m_player, &ImVoicePlayer::finished, this, [this] { m_cell->setPlayingMessage(0); });

    Keyboard &keyboard = Keyboard::shared();
    // The keyboard frame arrives in window coordinates; keyboardMoved turns it into an overlap of
    // this view.
    connect(&keyboard, &Keyboard::keyboardWillShow, this,
            [this](const QRect &frame, int) { keyboardMoved(frame, true); });
    connect(&keyboard, &Keyboard::keyboardWillHide, this,
            [this](const QRect &frame, int) { keyboardMoved(frame, false); });

    // Load first, then mark read, lay out and scroll, so that the scroll sees the list at its
    // final height.
    m_model->loadLatest();
    markRead();
    relayout();
    scrollToLatest();
}

void ImConversationView::viewWillAppear(bool)
{
    markRead();
    scrollToLatest();
}

void ImConversationView::viewDidAppear(bool)
{
    // The conversation is marked active only here; viewWillDisappear and the destructor clear the
    // mark.
    ImKit::shared().setActiveConversation(m_type, m_targetId);
    markRead();
}

void ImConversationView::viewWillDisappear(bool)
{
    ImKit::shared().clearActiveConversation(m_type, m_targetId);
    // A recording in progress when leaving is cancelled rather than sent, and any playing voice
    // stops.
    if (m_recorder && m_recorder->isRecording())
        finishRecording(false);
    if (m_player)
        m_player->stop();
}

void ImConversationView::markRead()
{
    // With no target id there is nothing to clear, so ImKit is not called.
    if (!m_targetId.isEmpty())
        ImKit::shared().clearMessagesUnreadStatusInBackground(m_type, m_targetId);
}

void ImConversationView::scrollToLatest()
{
    // Board and keyboard changes can call this before viewDidLoad; with no list yet there is
    // nothing to scroll.
    if (!m_list)
        return;
    // Other messages under her finger: a tap waits until she has seen them.
    const RowPlaces before = RowPlacesCheck::of(m_list);
    m_list->scrollToBottom();
    RowPlacesCheck::report(m_list, before, RowPlacesCheck::of(m_list));
}

void ImConversationView::emojiButtonClicked()
{
    showBoard(m_board == Board::Emoji ? Board::None : Board::Emoji);
}

void ImConversationView::extensionButtonClicked()
{
    showBoard(m_board == Board::Plugins ? Board::None : Board::Plugins);
}

void ImConversationView::showBoard(Board board)
{
    // Before loading there are no boards, and m_board is left as it was.
    if (!m_pluginBoard)
        return;
    m_board = board;
    // Opening either board ends typing, so the keyboard gives way to the board; the emoji board
    // also puts the bar in text mode so that picks land in a visible field.
    if (board != Board::None) {
        if (board == Board::Emoji)
            m_inputBar->setMode(ImInputBar::Mode::Text);
        Keyboard::shared().endEditing();
    }
    m_pluginBoard->setVisible(board == Board::Plugins);
    m_emojiBoard->setVisible(board == Board::Emoji);
    relayout();
    // Each board change resizes the list, so the view returns to the newest row.
    scrollToLatest();
}

void ImConversationView::pluginBoardViewClickedItemWithTag(int tag)
{
    // The board closes before any action, including the location item, which only shows an alert.
    showBoard(Board::None);
    switch (tag) {
    case PluginAlbum: {
        auto *picker = new PhotoPickerController;
        // Each pick is capped at kMaxAlbumPictures, which is 9.
        picker->setMaximumNumberOfSelection(kMaxAlbumPictures);
        picker->setShowsCancelButton(true);
        picker->setDelegate(this);
        presentViewController(picker, true);
        break;
    }
    case PluginCamera: {
        // The camera screen can outlive this one; the QPointer turns a capture that arrives after
        // this screen is destroyed into a no-op.
        QPointer<ImConversationView> self(this);
        presentViewController(new ImCameraViewController([self](const QImage &image) {
                                  if (self)
                                      self->sendImage(image);
                              }),
                              true);
        break;
    }
    case PluginLocation:
        AlertView::showMessage(QStringLiteral("提示"), QStringLiteral("暂不支持发送位置"), QStringLiteral("好"));
        break;
    default:
        break;
    }
}

void ImConversationView::imagePickerControllerDidSelectAssets(PhotoPickerController *, const QList<Asset> &assets, bool)
{
    // The picker has dismissed itself. Each picture is read and made ready
    // off the main thread, then sent in the order chosen (also when the
    // screen has gone meanwhile).
    const int type = m_type;
    // Type and target are captured by value, so the queued work and the main-thread send never
    // reach into this object.
    const QString target = m_targetId;
    for (const Asset &asset : assets) {
        const QString path = asset.path();
        pictureQueue().async([path, type, target] {
            // Both sides are capped at kSendEdge before encoding. Empty bytes are reported the
            // same way as a send that returns message id 0.
            const QByteArray jpeg =
                ImMedia::encodeForSending(ImMedia::decodePicture(path, QSize(ImMedia::kSendEdge, ImMedia::kSendEdge)));
            Dispatch::onMain([jpeg, type, target] {
                if (jpeg.isEmpty() || ImKit::shared().sendImageMessage(type, target, jpeg).messageId == 0)
                    ProgressHUD::showErrorWithStatus(QStringLiteral("图片发送失败"));
            });
        });
    }
}

void ImConversationView::imagePickerControllerDidCancel(PhotoPickerController *picker)
{
    // Unlike a selection, a cancel leaves the dismissal to this delegate.
    picker->dismissViewController(true);
}

void ImConversationView::sendTextMessage(const QString &text)
{
    // Whitespace-only text is dropped silently. Message id 0 from ImKit is the failure sign for
    // every send in this class.
    if (text.trimmed().isEmpty())
        return;
    if (ImKit::shared().sendTextMessage(m_type, m_targetId, text).messageId == 0)
        ProgressHUD::showErrorWithStatus(QStringLiteral("消息发送失败"));
}

void ImConversationView::sendImage(const QImage &image)
{
    const int type = m_type;
    const QString target = m_targetId;
    // Camera pictures skip decoding but use the same one-worker queue, so they wait behind any
    // album pictures still being prepared.
    pictureQueue().async([image, type, target] {
        const QByteArray jpeg = ImMedia::encodeForSending(image);
        Dispatch::onMain([jpeg, type, target] {
            if (ImKit::shared().sendImageMessage(type, target, jpeg).messageId == 0)
                ProgressHUD::showErrorWithStatus(QStringLiteral("图片发送失败"));
        });
    });
}

void ImConversationView::sendVoiceMessage(const QByteArray &amr)
{
    if (ImKit::shared().sendVoiceMessage(m_type, m_targetId, amr).messageId == 0)
        ProgressHUD::showErrorWithStatus(QStringLiteral("语音发送失败"));
}

void ImConversationView::startRecording()
{
    // The recorder is made on the first press and kept, so its connections are made only once.
    if (!m_recorder) {
        m_recorder = new ImVoiceRecorder(this);
        // A finished recording is sent as it is; the second argument is ignored.
        connect(m_recorder, &ImVoiceRecorder::finished, this, [this](const QByteArray &amr, int) {
            ProgressHUD::dismiss();
            sendVoiceMessage(amr);
        });
        connect(m_recorder, &ImVoiceRecorder::failed, this,
                [](const QString &message) { ProgressHUD::showErrorWithStatus(message); });
        // At the recorder's kMaxSeconds limit, the button label goes back to idle.
        connect(m_recorder, &ImVoiceRecorder::elapsedChanged, this, [this](qint64 ms) {
            if (ms >= qint64(ImVoiceRecorder::kMaxSeconds) * 1000)
                m_inputBar->setRecording(false);
        });
    }
    // Any playing voice is stopped before recording starts.
    if (m_player)
        m_player->stop();
    QString error;
    // On failure the bar keeps its idle label and the error goes to the HUD.
    if (!m_recorder->start(&error)) {
        ProgressHUD::showErrorWithStatus(error);
        return;
    }
    m_inputBar->setRecording(true);
    ProgressHUD::showWithStatus(QStringLiteral("手指上滑，取消发送"));
}

void ImConversationView::finishRecording(bool send)
{
    // The label is reset first, even when no recording is running, so a release after the time
    // limit still leaves the button idle.
    m_inputBar->setRecording(false);
    if (!m_recorder || !m_recorder->isRecording())
        return;
    // Sending stops the recorder and leaves the HUD for the finished handler to dismiss;
    // cancelling dismisses it here.
    if (send) {
        m_recorder->stop();
    } else {
        m_recorder->cancel();
        ProgressHUD::dismiss();
    }
}

void ImConversationView::didTapMessage(const ImMessage &message)
{
    // A message with no media path does nothing on tap.
    if (message.mediaPath.isEmpty())
        return;
    if (message.kind == ImMessageKind::Image) {
        presentViewController(new ImImagePreviewController(message.mediaPath), true);
    } else if (message.kind == ImMessageKind::Voice) {
        // A tap on the voice already playing stops it; a tap on any other voice goes to play.
        if (m_player->isPlaying() && m_player->currentPath() == message.mediaPath) {
            m_player->stop();
            return;
        }
        QString error;
        // Only a successful start marks the cell as playing.
        if (m_player->play(message.mediaPath, &error))
            m_cell->setPlayingMessage(message.messageId);
        else
            ProgressHUD::showErrorWithStatus(error);
    }
}

void ImConversationView::keyboardMoved(const QRect &frameInWindow, bool showing)
{
    int overlap = 0;
    // Overlap is how far the keyboard's top reaches above this view's bottom, both in window
    // coordinates. A bottom at 800 and a keyboard top at 520 give 280, a keyboard below the view
    // gives 0, and hiding always gives 0.
    if (showing && window() && frameInWindow.isValid()) {
        const int bottom = mapTo(window(), QPoint(0, height())).y();
        overlap = std::max(0, bottom - frameInWindow.top());
    }
    // Repeated notices with the same overlap do no layout.
    if (overlap == m_keyboardOverlap)
        return;
    m_keyboardOverlap = overlap;
    // A keyboard coming up closes any open board.
    if (overlap > 0 && m_board != Board::None)
        showBoard(Board::None);
    relayout();
    scrollToLatest();
}

void ImConversationView::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    relayout();
}

void ImConversationView::relayout()
{
    if (!m_inputBar)
        return;
    const int board = m_board == Board::None ? 0 : ImPluginBoardView::kHeight;
    // The bottom strip is the taller of the open board and the keyboard. With no board open, a
    // view 800 tall and a keyboard overlap of 280, the bar's top is 520 minus the bar height.
    const int bottom = std::max(board, m_keyboardOverlap);
    const int barTop = height() - bottom - ImInputBar::kHeight;
    m_inputBar->setGeometry(0, barTop, width(), ImInputBar::kHeight);
    // The list fills everything above the bar and is never given a negative height.
    m_list->setGeometry(0, 0, width(), std::max(0, barTop));
    // Both boards stay pinned to the bottom edge whether they are shown or not; only their
    // visibility changes.
    m_pluginBoard->setGeometry(0, height() - ImPluginBoardView::kHeight, width(), ImPluginBoardView::kHeight);
    m_emojiBoard->setGeometry(0, height() - ImEmojiBoardView::kHeight, width(), ImEmojiBoardView::kHeight);
}
