#pragma once
#include "marking/ui/KeyBordVIewDelegate.h"
#include "platform/WeakDelegate.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

// The comment bar at the bottom of the marking screen: the voice button
// (switches between typing and talking), the text field or in its place the
// hold-to-talk button, and the picture button. It turns touches into calls
// on its delegate and stores nothing itself. The text field's keyboard
// carries the strip with "完成".
//
// A bar made not editable takes no touches in its parts; a touch anywhere on
// it shows "当前状态无法批改".
class KeyBordVIew : public QWidget
{
    Q_OBJECT
public:
    KeyBordVIew(const QRect &frame, bool canEdit, QWidget *parent = nullptr);

    void setDelegate(KeyBordVIewDelegate *delegate) { m_delegate.set(delegate); }
    KeyBordVIewDelegate *delegate() const { return m_delegate.get(); }

    bool cannotEdit() const { return m_cannotEdit; }
    QPushButton *voiceBtn() const { return m_voiceBtn; }
    QLineEdit *textField() const { return m_textField; }
    QPushButton *speakBtn() const { return m_speakBtn; }
    QPushButton *addBtn() const { return m_addBtn; }
    // The pictures the voice button shows (normal, highlighted).
    QString voiceImage() const { return m_voiceImages.first; }
    QString voiceHighlightedImage() const { return m_voiceImages.second; }

    // The text field gives up the keyboard.
    void pickerDoneClicked();
    void textkeyBordHide();
    // Switches between typing and talking.
    void voiceBtnPress();

    static QString disabledMessage() { return QStringLiteral("当前状态无法批改"); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *buttonWith(const QString &normal, const QString &highlighted);
    void setImages(QPushButton *button, const QString &normal, const QString &highlighted);
    void setSpeakHighlighted(bool highlighted);

    // The event filter sees the text field's events while the buttons
    // after it are still being made: every pointer starts out null.
    bool m_cannotEdit = false;
    WeakDelegate<KeyBordVIewDelegate> m_delegate;
    QPushButton *m_voiceBtn = nullptr;
    QLineEdit *m_textField = nullptr;
    QPushButton *m_speakBtn = nullptr;
    QPushButton *m_addBtn = nullptr;
    QPair<QString, QString> m_voiceImages;
    bool m_speakInside = false;
    bool m_speakDown = false;
};
