#pragma once
#include <QPlainTextEdit>
#include <functional>

// A composer's text input that asks before every edit that would add text,
// as the phone's text view asks its delegate: typed keys (the return key
// as "\n"), pasted and composed text. Deleting is never asked. It also
// reports when editing begins and ends (the focus comes and goes).
class ComposerTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ComposerTextView(QWidget *parent = nullptr);

    // Answers whether `inserted` may go in; unset: everything may.
    std::function<bool(const QString &inserted)> shouldChangeText;

Q_SIGNALS:
    void editingBegan();
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool allows(const QString &inserted) const { return !shouldChangeText || shouldChangeText(inserted); }
};
