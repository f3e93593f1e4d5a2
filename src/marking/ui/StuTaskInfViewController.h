#pragma once
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "core/ui/ScanImageView.h"
#include "marking/ChartMessage.h"
#include "marking/MarkingConversation.h"
#include "marking/RecoderDelegate.h"
#include "marking/ui/ChartTabelCellDelegate.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/TaskInfDelegate.h"
#include "marking/ui/TeacherComments.h"
#include "platform/Dispatch.h"
#include "platform/WeakDelegate.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/PhotoPickerController.h"
#include "platform/ui/TableViewDataSource.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <memory>

class ChartTableViewCell;
class VoiceCommentFiler;

class MarkingHeaderView;
class QAudioOutput;
class QMediaPlayer;
class Recoder;
class TableView;

// The screen on which the teacher marks one child's work on one
// assignment: the assignment's title row with the flower score, the
// conversation of the child's items (left) and the teacher's comments
// (right), and the comment bar. The title is the child's name; the left
// button goes back to the task hub, "下一个" asks the hub for the next child.
//
// Comments (text, voice, pictures) are numbered and stored in three places:
// the child's answer lists in the shared state, the answers file and the
// child's answer table; voice and picture files go to the marking folder
// first, and a comment whose file could not be written is not filed.
// Leaving the screen marks the child "7" with the flowers given, unless the
// work has been sent back ("8" and above), when nothing can change. The
// second tap of a double tap that brought the screen up (on "下一个", on a
// child's tile) reaches nothing on it: aimed at the screen before, it would
// take her on, or into a video, and leave a child she never saw marked.
class StuTaskInfViewController : public BaseViewController,
                                 public TableViewDataSource,
                                 public ChartTabelCellDelegate,
                                 public KeyBordVIewDelegate,
                                 public RecoderDelegate,
                                 public PhotoPickerControllerDelegate,
                                 public ActionSheetDelegate,
                                 public ScanImageDelegate
{
    Q_OBJECT
public:
    explicit StuTaskInfViewController(QWidget *parent = nullptr);
    ~StuTaskInfViewController() override;

    // Before the screen loads: the hub (not owned), the assignment and the
    // child's record (the hub's own record, shared).
    void setDelegate(TaskInfDelegate *delegate, const QSharedPointer<AsmMode> &tMode,
                     const QSharedPointer<StuAsmMode> &sMode);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Score.
    void setScore(int tag);
    void GetBaseScore();
    int TaskScore() const { return m_taskScore; }

    // Conversation.
    void InitData();
    void getCurrentAnswer();
    void ChartTableViewToLastItem();
    const ChartMessageList &ShowMessageCellArr() const { return m_messages; }
    int currentAnswerItem() const { return m_currentAnswerItem; }
    QString questionId() const { return m_questionId; }

    // Moving on.
    void NextStu();
    void BackToPre();

    // The input bar's calls.
    void textFiledReturn(KeyBordVIew *bar, QLineEdit *textField) override;
    void textFiledBegin(KeyBordVIew *bar, QLineEdit *textField) override;
    void beginRecord() override;
    void finishRecord() override;
    void cancleRecord() override;
    void ReRecord() override;
    void touchOut() override;
    void addBtnClick() override;

    // The recorder's calls.
    void recoderTimeOut() override;
    void SaveFileDone() override;
    void SaveFileFailed() override;

    // The photo picker's calls.
    void imagePickerControllerDidSelectAssets(PhotoPickerController *picker, const QList<Asset> &assets,
                                              bool isSource) override;
    void imagePickerControllerDidCancel(PhotoPickerController *picker) override;

    // The conversation cell's calls.
    void ItemContentCheck(ChartTableViewCell *cell, int tag) override;
    void LongPress(ChartTableViewCell *cell) override;
    void actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex) override;

    // The picture viewer closed.
    void RemoveView() override;

    // Table.
    int numberOfRows(TableView *tableView) override;
    TableViewCell *cellForRow(TableView *tableView, int row) override;
    int heightForRow(TableView *tableView, int row) override;
    // The header, the time rows and each item by whose it is, its number
    // and its content.
    QString keyForRow(TableView *tableView, int row) override;

    // Views, for the hub and tests.
    MarkingHeaderView *TaskView() const { return m_header; }
    TableView *ChatTableView() const { return m_table; }
    KeyBordVIew *ChatkeyBordView() const { return m_bar; }
    ScanImageView *scanIV() const { return m_scanIV; }
    Recoder *recoder() const { return m_recoder.get(); }
    bool isRecording() const { return m_recording; }
    bool isPlayingVoice() const;
    QSharedPointer<StuAsmMode> sMode() const { return m_sMode; }
    QSharedPointer<AsmMode> tMode() const { return m_tMode; }

    // Waits until the picture files handed to the worker are written and
    // their results are queued to the main thread (tests).
    static void waitForFileWrites();

    // Where a comment begun now goes: this screen's assignment, child, class
    // and question.
    CommentTarget target() const;

    static constexpr int barHeight = 44;
    // A recording shorter than this is discarded.
    static constexpr double shortestRecording = 1.0;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void readJsonFile();
    // The score shown and the status "marked" into the child's row.
    void storeMarking();
    void restoreMissingAnswerLists();
    MarkingConversation::Context context() const;
    QString childFolder() const;
    QString markingFolder() const;
    QString itemTable() const;
    bool canEdit() const;
    void keyBordViewWithMode();
    void layoutViews();
    // Stores a teacher entry in the answer lists, the answers file and the
    // answer table, then rebuilds the conversation. False when a write
    // failed.
    bool SaveMessageDB(const ChartMessage &entry);
    int takeNumber();
    void stopVoice();
    void showDownLoadPic(const QString &path);
    void playVideo(const QString &path);
    void playVoice(ChartTableViewCell *cell, const QString &path);
    void saveFailed();
    friend class VoiceCommentFiler;
    // A voice comment of this screen has been filed (or could not be).
    void voiceFiled(int number, bool ok);
    // Shows the conversation with a comment written in the background (or
    // one that could not be filed), at the newest when it was filed.
    void showFiledComment(bool filed);
    // The recording in progress is thrown away: its number is free again.
    void dropRecording();

    WeakDelegate<TaskInfDelegate> m_delegate;
    QSharedPointer<AsmMode> m_tMode;
    QSharedPointer<StuAsmMode> m_sMode;
    QString m_questionId;
    QJsonObject m_jsonDic;
    int m_taskScore = 0;
    int m_currentAnswerItem = 1;
    QList<AnswerItemMode> m_rows;
    ChartMessageList m_messages;
    QSet<int> m_pendingNumbers; // pictures and recordings handed out and being written
    QString m_classId;          // the class of the child, as selected when the screen opened

    MarkingHeaderView *m_header = nullptr;
    TableView *m_table = nullptr;
    QPointer<KeyBordVIew> m_bar;
    ScanImageView *m_scanIV = nullptr;

    std::unique_ptr<Recoder> m_recoder;
    bool m_recording = false;
    QString m_fileName;
    VoiceCommentFiler *m_voiceFiler = nullptr; // the recording in progress; owns itself once stopped

    QMediaPlayer *m_audioPlayer = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    QPointer<ChartTableViewCell> m_currentPlayAudioCell;
};
