#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QPropertyAnimation;
class QPushButton;

// The small dark bar that grows leftwards out of a row's comment button and
// offers "评论" (tag 0) and "赞" or "取消赞" (tag 1).
class WFPopView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int showMs = 200;
    static constexpr int dismissMs = 250;
    static constexpr int barWidth = 120;
    static constexpr int barHeight = 34;

    static WFPopView *initailzerWFOperationView(QWidget *parent = nullptr);
    explicit WFPopView(const QRect &frame, QWidget *parent = nullptr);
    ~WFPopView() override;

    // Grows out of `rect` (in `view`'s coordinates) to its left; the favour
    // button offers "取消赞" when `isFavour`. Nothing happens while shown.
    void showAtView(QWidget *view, const QRect &rect, bool isFavour);
    // Shrinks back into the button and hides.
    void dismiss();
    // While shown: its button now lies at `rect` (its row was laid out
    // elsewhere), and it moves along, grown or growing.
    void followTarget(const QRect &rect);

    bool shouldShowed() const { return m_shouldShowed; }
    void setDidSelectedOperationCompletion(std::function<void(int)> completion)
    {
        m_completion = std::move(completion);
    }
    QPushButton *replyButton();
    QPushButton *likeButton();
    QRect targetRect() const { return m_targetRect; }

    void operationDidClicked(QPushButton *sender);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateTo(const QRect &frame, int ms, bool easeIn, std::function<void()> done);

    bool m_shouldShowed = false;
    std::function<void(int)> m_completion;
    QPushButton *m_replyButton = nullptr;
    QPushButton *m_likeButton = nullptr;
    QRect m_targetRect;
    QPointer<QPropertyAnimation> m_animation;
};
