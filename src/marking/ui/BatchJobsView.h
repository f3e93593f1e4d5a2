#pragma once
#include "assignments/StuAsmMode.h"
#include "marking/ui/comitTaskDelegate.h"
#include "platform/WeakDelegate.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QTextEdit;

// The overlay over the task hub in which the teacher marks several fetched
// children at once: a grid of the children waiting to be marked (all ticked
// at first), one remark, one flower score, and "反选", "上传" and "取消".
// "上传" refuses an empty selection, a missing score and a remark that was
// never ended (its text counts from the last "完成" or loss of focus); an
// accepted upload tells the hub "等待上传...", hands every chosen child to
// the upload queue in order (the hub gets the queue's reports) and closes.
//
// A fresh overlay lights no flower: the teacher gives the score herself.
class BatchJobsView : public QWidget
{
    Q_OBJECT
public:
    enum Tag { InvertTag = 1, UploadTag = 2, CancelTag = 3 };

    BatchJobsView(const QRect &frame, const QString &assignmentId, comitTaskDelegate *delegate,
                  QWidget *parent = nullptr);
    ~BatchJobsView() override;

    void getCanOptionStuList();
    void ScoreBtnClick(int tag);
    void SelectBtn(int tag);
    void didSelectItem(int index);
    void Commit();
    void UPloadOneTask(const QSharedPointer<StuAsmMode> &child);
    void removeSelf();
    void pickerDoneClicked();

    const StuAsmModeList &dataSource() const { return m_dataSource; }
    const StuAsmModeList &selectedSource() const { return m_selectedSource; }
    int score() const { return m_score; }
    QString RemarkText() const { return m_remarkText; }
    QTextEdit *remarkTextView() const { return m_remark; }
    QLabel *placeholder() const { return m_placeholder; }
    QPushButton *button(int tag) const { return m_buttons.value(tag - 1); }
    QPushButton *flower(int index) const { return m_flowers.value(index); }
    bool isLit(int index) const;
    QWidget *tile(int index) const { return m_tiles.value(index); }
    QWidget *contentView() const { return m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *makeButton(int tag, const QString &text, double x);
    void reloadData();
    void keepRemarkVisible(int durationMs);
    void keyboardWillHide(int durationMs);
    void slidePanel(int lift, int durationMs);

    WeakDelegate<comitTaskDelegate> m_delegate;
    QString m_assignmentId;
    StuAsmModeList m_dataSource;
    StuAsmModeList m_selectedSource;
    int m_score = 0;
    QString m_remarkText;
    QWidget *m_content;
    QScrollArea *m_grid;
    QWidget *m_gridContent;
    QList<QWidget *> m_tiles;
    QTextEdit *m_remark;
    QLabel *m_placeholder;
    QList<QPushButton *> m_flowers;
    QList<QPushButton *> m_buttons;
    QPoint m_panelOrigin;
    int m_lift = 0; // how far the panel is raised (or rising) for the keyboard
    QPointer<QPropertyAnimation> m_slide;
};
