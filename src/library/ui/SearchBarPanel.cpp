#include "library/ui/SearchBarPanel.h"

#include "platform/ui/AppWindow.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

SearchBarPanel::SearchBarPanel(BaseViewController *owner, int fontSize, int cornerRadius, bool padSizes)
    : QWidget(nullptr), m_owner(owner), m_field(new QLineEdit(this)), m_button(new QPushButton(this)),
      m_buttonText(new QLabel(m_button)), m_cornerRadius(cornerRadius)
{
    setObjectName(QStringLiteral("SearchPanel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(padSizes ? 22 : fontSize);
    m_field->setObjectName(QStringLiteral("SearchText"));
    m_field->setPlaceholderText(QStringLiteral("请输入搜索内容..."));
    m_field->setFont(font);
    m_field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_field->setClearButtonEnabled(true);
    // Editing begins only where she taps the field: when the widget holding
    // the focus hides (the screen under a pushed one, a panel taken away),
    // the window hands the focus on along its chain, and the field must not
    // take it there and raise the keyboard by itself.
    m_field->setFocusPolicy(Qt::ClickFocus);
    if (padSizes)
        m_cornerRadius = 22;
    m_button->setObjectName(QStringLiteral("DoBtn"));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_buttonText->setObjectName(QStringLiteral("DoBtnText"));
    m_buttonText->setTextFormat(Qt::PlainText);
    m_buttonText->setText(QStringLiteral("取消"));
    m_buttonText->setAlignment(Qt::AlignCenter);
    m_buttonText->setFont(font);
    m_buttonText->setStyleSheet(QStringLiteral("QLabel { color: rgb(254,116,114); }"));
    m_buttonText->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The clear button is the field's own action. The field empties itself
    // and reports the text as edited ("") after the action has fired, within
    // the same tap: `cleared` follows once that is over, so that what the
    // screen makes of it is not undone by its handling of the edit.
    for (QAction *action : m_field->findChildren<QAction *>())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            connect(action, &QAction::triggered, this, &SearchBarPanel::cleared, Qt::QueuedConnection);

    connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
    update();
}

void SearchBarPanel::keepClearButton()
{
    // The field's own button fades out with the text: one of the panel's
    // own, drawn the same, takes its place and stays.
    m_field->setClearButtonEnabled(false);
    auto *clear = new QAction(m_field->style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, m_field),
                              QString(), m_field);
    clear->setObjectName(QStringLiteral("SearchClear"));
    m_field->addAction(clear, QLineEdit::TrailingPosition);
    connect(clear, &QAction::triggered, m_field, &QLineEdit::clear);
    connect(clear, &QAction::triggered, this, &SearchBarPanel::cleared, Qt::QueuedConnection);
}

void SearchBarPanel::attach()
{
    // The screen may make its panel before it is on a stack.
    if (m_nav || !m_owner || !m_owner->navigationController())
        return;
    m_nav = m_owner->navigationController();
    connect(m_nav, &NavigationController::stackChanged, this, &SearchBarPanel::update);
    if (QWidget *window = AppWindow::forWidget(m_nav)) {
        setParent(window);
        window->installEventFilter(this);
    }
}

void SearchBarPanel::setWanted(bool wanted)
{
    m_wanted = wanted;
    update();
}

void SearchBarPanel::update()
{
    attach();
    if (!m_owner || !parentWidget())
        return;
    if (!m_owner->navigationController()) {
        // The screen left the stack another way (back to the home screen).
        remove();
        return;
    }
    layoutParts();
    // Shown while its screen is on screen at the top of its stack: not while
    // a screen is pushed or presented over it.
    const bool onTop = m_nav && m_nav->topViewController() == m_owner && m_owner->isOnScreen();
    setVisible(m_wanted && onTop);
    if (isVisible())
        raise();
}

void SearchBarPanel::remove()
{
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    deleteLater();
}

void SearchBarPanel::layoutParts()
{
    const int w = parentWidget()->width();
    const int statusBar = AppWindow::statusBarHeight();
    const int barHeight = NavigationBar::barHeight();
    setGeometry(0, 0, w, barHeight + statusBar);
    const int fieldX = qRound(0.0135 * w);
    int fieldY = statusBar + qRound(0.0135 * w);
    const int fieldW = qRound(w - 0.162 * w - 10);
    // The bar less a margin above and below that grows with the width. On a
    // wide screen that leaves less than the font needs: the field takes what
    // it needs, centred in the bar.
    int fieldH = qRound(barHeight - 0.027 * w);
    if (const int needed = m_field->sizeHint().height(); fieldH < needed) {
        fieldH = std::min(barHeight, needed);
        fieldY = statusBar + (barHeight - fieldH) / 2;
    }
    m_field->setGeometry(fieldX, fieldY, fieldW, fieldH);
    m_field->setTextMargins(qRound(0.027 * w), 0, 0, 0);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(238,238,238); border: 1px solid "
                                          "rgb(238,238,238); border-radius: %1px; }")
                               .arg(std::min(m_cornerRadius, fieldH / 2)));
    m_button->setGeometry(fieldX + fieldW, fieldY, qRound(0.162 * w), fieldH);
    m_buttonText->setGeometry(m_button->rect());
}

bool SearchBarPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        update();
    return QWidget::eventFilter(watched, event);
}
