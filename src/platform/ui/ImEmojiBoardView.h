#pragma once
#include <QStringList>
#include <QWidget>

class QPushButton;

// The kit's emoji board: a grid of emoji that go into the text, and a send
// button.
class ImEmojiBoardView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 200;

    explicit ImEmojiBoardView(QWidget *parent = nullptr);
    static QStringList emojis();
    QPushButton *sendButton() const { return m_send; }

Q_SIGNALS:
    void emojiPicked(const QString &emoji);
    void sendClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPushButton *> m_buttons;
    QPushButton *m_send;
};
