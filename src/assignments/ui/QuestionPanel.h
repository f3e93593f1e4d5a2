#pragma once
#include "assignments/QuestionContent.h"
#include "core/ui/ScanImageView.h"
#include "platform/ui/MoviePlayerViewController.h"

#include <QObject>
#include <QPointer>

class BaseViewController;
class QLabel;
class QTextEdit;

// The question of an assignment as the task hub (and the marking screen)
// show it: the task text view, the attachment box, and what a tap on an
// attachment opens over the host screen: the picture viewer, the movie
// player, an alert, or the document viewer pushed on the host's stack.
//
// An attachment opens only when its suffix is 1 to 8 letters or digits and
// its file lies inside the unpacked folder without a symbolic link on the
// way ("无法打开附件" otherwise); a missing file says "文件不存在".
class QuestionPanel : public QObject, public ScanImageDelegate
{
    Q_OBJECT
public:
    static constexpr int kTextFontSize = 14;
    static constexpr int kRowHeight = 30;
    static constexpr int kStripHeight = 40;

    QuestionPanel(BaseViewController *host, const QString &assignmentId);
    ~QuestionPanel() override;

    void setContent(const QuestionContent &content) { m_content = content; }
    const QuestionContent &content() const { return m_content; }

    // The task text's height in a view of `width` (font 14).
    static int textHeight(const QString &text, int width);
    // The task text view: (0, 0, `screenWidth`, textHeight + 10).
    QTextEdit *GetTaskTextView(const QString &text, int viewWidth, int screenWidth);
    // The attachment box for `viewWidth`: a strip "附件: 共n个" and a row per
    // attachment (n × 30 + 40 high).
    QWidget *GetResourceView(int viewWidth);
    static int resourceViewHeight(int count) { return count * kRowHeight + kStripHeight; }

    // A tap on the attachment row `index` (as the row does: fade, then open).
    void resourceTap(int index);
    void resourceItemTap(int index);
    void showDownLoadPic(const QString &path);
    void createMPPlayerController(const QString &path);
    void movieFinishedCallback();

    // ScanImageDelegate: the viewer slid away.
    void RemoveView() override;

    ScanImageView *pictureViewer() const { return m_viewer; }
    MoviePlayerViewController *moviePlayer() const { return m_player; }

Q_SIGNALS:
    // The picture of the viewer is in place (or could not be read).
    void pictureShown(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void playCopy(const QString &path, const QString &fileSuffix);

    QPointer<BaseViewController> m_host;
    QString m_assignmentId;
    QuestionContent m_content;
    QPointer<ScanImageView> m_viewer;
    QPointer<MoviePlayerViewController> m_player;
};
