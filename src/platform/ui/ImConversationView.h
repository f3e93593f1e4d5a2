#pragma once
#include "platform/im/ImTypes.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/PhotoPickerController.h"

class ImEmojiBoardView;
class ImInputBar;
class ImMessageCell;
class ImMessageListModel;
class ImPluginBoardView;
class ImTableView;
class ImVoicePlayer;
class ImVoiceRecorder;

// The kit's conversation screen: the messages of one conversation (earlier
// ones load when the list is scrolled to the top), the input bar, the
// plug-in board and the emoji board. Sends text, pictures from the album or
// the camera, and voice held down on the record button; plays voice and
// shows pictures at full screen when tapped. Incoming messages are marked
// read while the screen is on show.
//
// The creator sets the conversation type, target id, user name and title
// before the screen is pushed. viewDidLoad is the kit's loading step (it
// builds everything and loads the latest messages), viewWillAppear its
// appearing step (it marks the conversation read and shows the latest).
class ImConversationView : public BaseViewController, public PhotoPickerControllerDelegate
{
    Q_OBJECT
public:
    enum PluginTag { PluginAlbum = 1001, PluginCamera = 1002, PluginLocation = 1003 };
    static constexpr int kMaxAlbumPictures = 9;

    explicit ImConversationView(QWidget *parent = nullptr);
    ~ImConversationView() override;

    void setConversationType(int type) { m_type = type; }
    int conversationType() const { return m_type; }
    void setTargetId(const QString &targetId) { m_targetId = targetId; }
    QString targetId() const { return m_targetId; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString userName() const { return m_userName; }

    ImInputBar *chatSessionInputBarControl() const { return m_inputBar; }
    ImPluginBoardView *pluginBoardView() const { return m_pluginBoard; }
    ImEmojiBoardView *emojiBoardView() const { return m_emojiBoard; }
    ImTableView *conversationMessageCollectionView() const { return m_list; }
    ImMessageListModel *conversationDataRepository() const { return m_model; }
    ImMessageCell *messageCell() const { return m_cell; }
    ImVoicePlayer *voicePlayer() const { return m_player; }

    // The input bar's type and style (see ImInputBar).
    void setInputBarType(int type, int style);

    // The emoji button's action; the kit shows its emoji board.
    virtual void emojiButtonClicked();
    // The extension button's action: shows the plug-in board, or hides it.
    void extensionButtonClicked();
    virtual void pluginBoardViewClickedItemWithTag(int tag);

    void sendTextMessage(const QString &text);
    void sendImage(const QImage &image);
    void sendVoiceMessage(const QByteArray &amr);
    // A tap on a message: plays a voice, shows a picture.
    void didTapMessage(const ImMessage &message);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void imagePickerControllerDidSelectAssets(PhotoPickerController *picker, const QList<Asset> &assets,
                                              bool isSource) override;
    void imagePickerControllerDidCancel(PhotoPickerController *picker) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Board { None, Plugins, Emoji };
    void showBoard(Board board);
    void relayout();
    void markRead();
    void scrollToLatest();
    void startRecording();
    void finishRecording(bool send);
    void keyboardMoved(const QRect &frameInWindow, bool showing);

    int m_type = ImConversationType::Private;
    QString m_targetId;
    QString m_userName;
    int m_barType = 0;
    int m_barStyle = 0;
    Board m_board = Board::None;
    int m_keyboardOverlap = 0;
    ImMessageListModel *m_model = nullptr;
    ImTableView *m_list = nullptr;
    ImMessageCell *m_cell = nullptr;
    ImInputBar *m_inputBar = nullptr;
    ImPluginBoardView *m_pluginBoard = nullptr;
    ImEmojiBoardView *m_emojiBoard = nullptr;
    ImVoiceRecorder *m_recorder = nullptr;
    ImVoicePlayer *m_player = nullptr;
    bool m_loadingEarlier = false;
    bool m_followUpPending = false;
    static constexpr int kFollowUpMs = 50;
};
