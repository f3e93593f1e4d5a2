/*
 * Builds the comment bar's widgets in the constructor and turns their events into delegate calls.
 * Focus on the text field and Return go to textFiledBegin and textFiledReturn. The hold-to-talk
 * button is watched by eventFilter, which uses m_speakDown and m_speakInside to turn a press,
 * drags across its edge and the release into beginRecord, cancleRecord or ReRecord, and
 * finishRecord or touchOut. voiceBtnPress swaps the text field and the talk button, which share
 * one frame, and repaints the voice button through setImages. In a bar that is not editable, the
 * direct children let presses through to mousePressEvent, which shows disabledMessage.
 */
#include "marking/ui/KeyBordVIew.h"

#include "marking/ui/MarkingImages.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/ProgressHUD.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

KeyBordVIew::KeyBordVIew(const QRect &frame, bool canEdit, QWidget *parent) : QWidget(parent), m_cannotEdit(!canEdit)
{
    MarkingImages::registerImages();
    setObjectName(QStringLiteral("ChatkeyBordView"));
    setGeometry(frame);
    const int W = frame.width(), H = frame.height();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_voiceBtn = buttonWith(QStringLiteral("chat_bottom_voice_nor.png"), QStringLiteral("chat_bottom_voice_press.png"));
    m_voiceBtn->setObjectName(QStringLiteral("voiceBtn"));
    // The buttons are 33 pixels square and centred vertically. For example, with H 44 they sit at
    // y 5, and the voice button covers x 3 to 35.
    m_voiceBtn->setGeometry(3, (H - 33) / 2, 33, 33);
    m_voiceImages = {QStringLiteral("chat_bottom_voice_nor.png"), QStringLiteral("chat_bottom_voice_press.png")};
    connect(m_voiceBtn, &QPushButton::clicked, this, &KeyBordVIew::voiceBtnPress);

    const int fieldHeight = qRound(0.8 * H);
    // The field starts 3 pixels right of the voice button and leaves 78 pixels for the two
    // buttons. With W 320 and H 44, it is 242 wide from x 39, and qRound(35.2) makes it 35 high at
    // y 4.
    const QRect fieldFrame(m_voiceBtn->geometry().right() + 1 + 3, (H - fieldHeight) / 2, W - 78, fieldHeight);
    m_textField = new QLineEdit(this);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_textField->setGeometry(fieldFrame);
    QFont fieldFont(QStringLiteral("HelveticaNeue"));
    fieldFont.setPixelSize(14);
    m_textField->setFont(fieldFont);
    m_textField->setPlaceholderText(QStringLiteral("请输入..."));
    m_textField->setStyleSheet(QStringLiteral("QLineEdit { border: 0.6px solid rgb(161, 161, 161); border-radius: 8px; "
                                              "padding: 0 6px; background: white; }"));
    // The filter only reports FocusIn to the delegate and lets the field handle the event itself.
    m_textField->installEventFilter(this);
    connect(m_textField, &QLineEdit::returnPressed, this, [this] {
        if (KeyBordVIewDelegate *d = m_delegate.get())
            d->textFiledReturn(this, m_textField);
    });
    // The toolbar belongs to the field; its done button ends editing through pickerDoneClicked.
    auto *strip = new KeyboardToolbar(m_textField);
    connect(strip, &KeyboardToolbar::doneClicked, this, &KeyBordVIew::pickerDoneClicked);

    m_addBtn = buttonWith(QStringLiteral("chat_bottom_up_nor.png"), QStringLiteral("chat_bottom_up_press.png"));
    m_addBtn->setObjectName(QStringLiteral("addBtn"));
    m_addBtn->setGeometry(W - 36, (H - 33) / 2, 33, 33);
    connect(m_addBtn, &QPushButton::clicked, this, [this] {
        if (KeyBordVIewDelegate *d = m_delegate.get())
            d->addBtnClick();
    });

    m_speakBtn = new QPushButton(this);
    m_speakBtn->setObjectName(QStringLiteral("speakBtn"));
    // The talk button has the same frame as the field and starts hidden; voiceBtnPress shows one
    // of the two at a time.
    m_speakBtn->setGeometry(fieldFrame);
    m_speakBtn->setFocusPolicy(Qt::NoFocus);
    QFont speakFont;
    speakFont.setPixelSize(25);
    speakFont.setBold(true);
    m_speakBtn->setFont(speakFont);
    // Sets the button's idle text and grey colour before it is first shown.
    setSpeakHighlighted(false);
    m_speakBtn->installEventFilter(this);
    m_speakBtn->hide();

    if (m_cannotEdit) {
        // Only direct children are changed. Transparent for mouse events, their presses reach this
        // widget's mousePressEvent, and with no focus the field cannot take the keyboard.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            child->setFocusPolicy(Qt::NoFocus);
        }
    }
}

QPushButton *KeyBordVIew::buttonWith(const QString &normal, const QString &highlighted)
{
    auto *button = new QPushButton(this);
    button->setFocusPolicy(Qt::NoFocus);
    setImages(button, normal, highlighted);
    return button;
}

void KeyBordVIew::setImages(QPushButton *button, const QString &normal, const QString &highlighted)
{
    // The resource paths of the two pictures, as the button's style shows them.
    const auto url = [](const QString &name) { return QStringLiteral(":/images/") + name; };
    // The pressed picture is applied by the style sheet itself, so no press handler is needed.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(%1); }"
                                         " QPushButton:pressed { border-image: url(%2); }")
                              .arg(url(normal), url(highlighted)));
    // The names are kept as properties so the pictures a button shows can be read back from it.
    button->setProperty("normalImage", normal);
    button->setProperty("highlightedImage", highlighted);
}

void KeyBordVIew::setSpeakHighlighted(bool highlighted)
{
    // Pressed or dragged back inside, the button shows red "松开 结束"; otherwise it shows grey
    // "按住说话".
    m_speakBtn->setText(highlighted ? QStringLiteral("松开 结束") : QStringLiteral("按住说话"));
    m_speakBtn->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white;"
                                             " border: 0.5px solid rgb(161, 161, 161); border-radius: 8px; }")
                                  .arg(highlighted ? QStringLiteral("red") : QStringLiteral("grey")));
}

void KeyBordVIew::pickerDoneClicked()
{
    textkeyBordHide();
}

void KeyBordVIew::textkeyBordHide()
{
    if (m_textField->hasFocus())
        m_textField->clearFocus();
    // Editing is ended only when the shared keyboard is serving this field, so another field's
    // editing is left alone.
    if (Keyboard::shared().input() == m_textField)
        Keyboard::shared().endEditing();
}

void KeyBordVIew::voiceBtnPress()
{
    if (m_speakBtn->isHidden()) {
        m_speakBtn->show();
        // The keyboard is dismissed before the field is hidden, so it is not left attached to a
        // hidden field.
        textkeyBordHide();
        m_textField->hide();
        m_voiceImages = {QStringLiteral("chat_bottom_keyboard_nor.png"),
                         QStringLiteral("chat_bottom_keyboard_press.png")};
    } else {
        m_speakBtn->hide();
        m_textField->show();
        m_voiceImages = {QStringLiteral("chat_bottom_voice_nor.png"), QStringLiteral("voice_other_normal.png")};
    }
    // Whichever branch ran, the button's style and properties are rebuilt from m_voiceImages,
    // which voiceImage() also reads.
    setImages(m_voiceBtn, m_voiceImages.first, m_voiceImages.second);
}

void KeyBordVIew::mousePressEvent(QMouseEvent *event)
{
    if (m_cannotEdit)
        ProgressHUD::showErrorWithStatus(disabledMessage());
    // The press is accepted either way, so it never passes on to the widget underneath.
    event->accept();
}

bool KeyBordVIew::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textField && event->type() == QEvent::FocusIn) {
        if (KeyBordVIewDelegate *d = m_delegate.get())
            d->textFiledBegin(this, m_textField);
    }
    // A bar that is not editable sends no recording calls, even though the button still receives
    // its events.
    if (watched == m_speakBtn && !m_cannotEdit) {
        KeyBordVIewDelegate *d = m_delegate.get();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only the left button starts a recording. m_speakDown then lets the moves and the
            // release that follow count.
            if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                break;
            m_speakDown = true;
            m_speakInside = true;
            setSpeakHighlighted(true);
            if (d)
                d->beginRecord();
            break;
        case QEvent::MouseMove: {
            if (!m_speakDown)
                break;
            // The event is the button's own, so its position is already in button coordinates and
            // can be tested against rect().
            const bool inside = m_speakBtn->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
            // The delegate hears only about crossings. Dragging out calls cancleRecord once and
            // turns the text grey; coming back calls ReRecord and turns it red.
            if (inside != m_speakInside) {
                m_speakInside = inside;
                setSpeakHighlighted(inside);
                if (d)
                    inside ? d->ReRecord() : d->cancleRecord();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            // A release with no recorded press, or from another button, is ignored.
            if (!m_speakDown || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                break;
            m_speakDown = false;
            const bool inside = m_speakBtn->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
            setSpeakHighlighted(false);
            if (d)
                inside ? d->finishRecord() : d->touchOut();
            break;
        }
        default:
            break;
        }
    }
    // Events are never swallowed here, so the field and the button still handle their own input.
    return QWidget::eventFilter(watched, event);
}
