#pragma once
#include "assignments/AsmMode.h"
#include "platform/ui/TableViewCell.h"

#include <QList>

#include <functional>

class QLabel;
class QPushButton;

// The head of the marking conversation, scrolling with it: the assignment's
// title row (type icon, title, "发布:… 截止:…", fold arrow), which unfolds to
// the question's text area and attachment box (the task hub's own box, whose
// rows open the attachments), and below it the score row of five flowers.
// It is the table's first row.
class MarkingHeaderView : public TableViewCell
{
    Q_OBJECT
public:
    explicit MarkingHeaderView(int width, QWidget *parent = nullptr);

    static constexpr int titleHeight = 70;
    static constexpr int scoreHeight = 32;

    // Fills the title row from the assignment.
    void SetTask(const AsmMode &task);
    // Makes the attachment box, `width` wide, each time the header unfolds;
    // without one (or when it gives none) the box stays empty.
    void setResourceViewSource(std::function<QWidget *(int width)> source) { m_resourceSource = std::move(source); }

    // Lights the flowers up to `count` and sets whether they take touches;
    // either way they are drawn alike.
    void showScore(int count, bool enabled);
    QPushButton *flower(int index) const { return m_flowers.value(index); }
    bool isLit(int index) const;

    bool isFolded() const { return m_folded; }
    void FoldBtn();
    int headerHeight() const { return height(); }

    QPushButton *TaskDetailView() const { return m_detail; }
    QLabel *TaskTitle() const { return m_title; }
    QLabel *TaskCreateTime() const { return m_time; }
    QLabel *ImageView() const { return m_icon; }
    QWidget *AttachView() const { return m_attach; }
    qreal arrowAngle() const { return m_angle; }

Q_SIGNALS:
    // A flower was tapped (its index, 0 to 4).
    void flowerTapped(int index);
    // The folding changed the header's height.
    void heightChanged();

private:
    void layoutRows();
    void rotateArrow(qreal angle);

    int m_width;
    QPushButton *m_detail;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_time;
    QLabel *m_fold;
    QWidget *m_text = nullptr;
    QWidget *m_attach = nullptr;
    QWidget *m_score;
    QList<QPushButton *> m_flowers;
    std::function<QWidget *(int)> m_resourceSource;
    bool m_folded = true;
    bool m_takesTouches = true;
    qreal m_angle = 0;
};
