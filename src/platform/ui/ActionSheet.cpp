/*
 * Builds, shows and closes the sheet of actions. The constructor fixes the button titles and their
 * indexes. showInView lays the sheet over an app window, or makes it a dialog of its own, then
 * builds the panel once and slides it up from the bottom edge. Every press goes through
 * clickButtonAtIndex, which emits clicked, then tells the delegate, then calls dismiss. dismiss
 * takes the sheet off the list of open sheets, undoes the focus cover and input gate, and
 * schedules deletion. m_closed is set on dismissal or when showing is refused, and after that
 * showInView and presses do nothing.
 */
#include "ActionSheet.h"
#include "AppWindow.h"
#include "InputFocus.h"
#include "InputGate.h"
#include "platform/Dispatch.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>

namespace {

// Held as QPointers so an entry reads as null rather than dangling; openSheets skips such entries.
QList<QPointer<ActionSheet>> &openList()
{
    static QList<QPointer<ActionSheet>> list;
    return list;
}

constexpr int kSide = 8;         // margin at the window's sides
constexpr int kTitleHeight = 44; // at least; a long title wraps

} // namespace

// Indexes follow the order of appending. With destructive "Delete", others "Share" and "Copy", and
// cancel "Cancel", the indexes are 0, 1, 2 and 3, so m_destructiveIndex is 0 and m_cancelIndex is
// 3. An empty destructive or cancel title leaves its index at -1.
ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles)
    : m_title(title)
{
    setObjectName(QStringLiteral("actionSheet"));
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = 0;
        m_buttons.append(destructiveButtonTitle);
    }
    m_buttons.append(otherButtonTitles);
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = int(m_buttons.size());
        m_buttons.append(cancelButtonTitle);
    }
    setDelegate(delegate);
}

ActionSheet::~ActionSheet()
{
    openList().removeAll(this);
}

// Null before build and for an index out of range. m_buttonWidgets is filled in title order, so a
// position here is the button's index.
QWidget *ActionSheet::buttonAtIndex(int index) const
{
    return m_buttonWidgets.value(index);
}

void ActionSheet::build()
{
    // Builds only once. It takes its width from the sheet, so it must run after the sheet has its
    // window geometry.
    if (m_panel)
        return;
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("actionSheetPanel"));
    const QString groupStyle = QStringLiteral("background: white; border-radius: 12px;");
    const QString buttonStyle = QStringLiteral("QPushButton { border: none; border-top: 1px solid #dcdcdc;"
                                               " background: transparent; color: %1; }"
                                               "QPushButton:pressed { background: #e8e8e8; }");

    // The group above: the title, then every button but cancel.
    auto *group = new QWidget(m_panel);
    group->setObjectName(QStringLiteral("actionSheetGroup"));
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#actionSheetGroup { %1 }").arg(groupStyle));
    int y = 0;
    // Only the width of panelRect is used here, since the new panel has no height yet.
    const int width = panelRect().width();
    if (!m_title.isEmpty()) {
        auto *label = new QLabel(m_title, group);
        label->setObjectName(QStringLiteral("actionSheetTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setContentsMargins(16, 8, 16, 8);
        label->setStyleSheet(QStringLiteral("color: #8f8f8f; background: transparent;"));
        QFont f = label->font();
        f.setPixelSize(13);
        label->setFont(f);
        const int h = std::max(kTitleHeight, label->heightForWidth(width));
        label->setGeometry(0, 0, width, h);
        y = h;
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool cancel = i == m_cancelIndex;
        // Cancel is a child of the panel, not of the group, so it stands apart below the group
        // with a rounded background of its own.
        auto *button = new QPushButton(m_buttons.at(i), cancel ? m_panel : group);
        button->setObjectName(QStringLiteral("actionSheetButton"));
        button->setProperty("buttonIndex", i);
        button->setFocusPolicy(Qt::NoFocus);
        const QString colour = i == m_destructiveIndex ? QStringLiteral("#ff3b30") : QStringLiteral("#007aff");
        button->setStyleSheet(buttonStyle.arg(colour));
        QFont f = button->font();
        f.setPixelSize(20);
        f.setBold(cancel);
        button->setFont(f);
        connect(button, &QPushButton::clicked, this, [this, i] { clickButtonAtIndex(i); });
        m_buttonWidgets.append(button);
        if (cancel)
            continue;
        // The first row of a group without a title has no line above it.
        if (y == 0)
            button->setStyleSheet(
                button->styleSheet().replace(QStringLiteral("border-top: 1px solid #dcdcdc;"), QString()));
        button->setGeometry(0, y, width, buttonHeight);
        y += buttonHeight;
    }
    group->setGeometry(0, 0, width, y);
    // A sheet with neither a title nor any button besides cancel leaves an empty group, which is
    // hidden so no white strip shows.
    if (y == 0)
        group->hide();

    int bottom = y;
    if (m_cancelIndex >= 0) {
        QWidget *cancel = m_buttonWidgets.at(m_cancelIndex);
        cancel->setAttribute(Qt::WA_StyledBackground);
        cancel->setStyleSheet(QStringLiteral("QPushButton { %1 color: #007aff; border: none; }"
                                             "QPushButton:pressed { background: #e8e8e8; }")
                                  .arg(groupStyle));
        // The gap only separates cancel from a visible group; with an empty group, cancel sits at
        // the top of the panel.
        const int top = y > 0 ? y + cancelGap : 0;
        cancel->setGeometry(0, top, width, buttonHeight);
        bottom = top + buttonHeight;
    }
    // cancelGap is added below the last row, whether or not there is a cancel button. For example,
    // a 44-high title and two other buttons give y = 132, put cancel at 140 to 184, and make the
    // panel 192 high.
    m_panel->resize(width, bottom + cancelGap);
}

QRect ActionSheet::panelRect() const
{
    // The panel's bottom lies on the sheet's bottom edge, kSide in from each side, and its width
    // never goes negative. A 375×667 sheet with a 192-high panel gives (8, 475, 359, 192).
    const int w = std::max(0, width() - 2 * kSide);
    const int h = m_panel ? m_panel->height() : 0;
    return QRect(kSide, height() - h, w, h);
}

void ActionSheet::showInView(QWidget *view)
{
    // A sheet is shown at most once, and a closed one is already scheduled for deletion.
    if (m_open || m_closed)
        return;
    // Without a view, the delegate stands for the asking screen, but only if it is a widget. tie
    // arranges for dismiss to run when that screen goes.
    const QWidget *asker = view ? view : dynamic_cast<QWidget *>(delegate());
    if (!m_asker.tie(this, asker, [this] { dismiss(); })) {
        m_closed = true; // asked by a screen she has left: never shown
        deleteLater();
        return;
    }
    // The window holding the view comes first, then the current window. With neither, the sheet
    // becomes a 320×480 dialog of its own, which paints no dimming.
    AppWindow *window = view ? AppWindow::forWidget(view) : nullptr;
    if (!window)
        window = AppWindow::current();
    if (window) {
        setParent(window);
        setGeometry(window->rect());
    } else {
        setParent(nullptr, Qt::Dialog);
        setWindowTitle(m_title);
        resize(320, 480);
    }
    build();
    m_open = true;
    openList().append(this);
    // Read before the sheet is shown, so it names the widget that held focus beneath it;
    // InputFocus::cover receives it.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    QWidget::show();
    raise();
    // Keys reach the sheet alone (that is, nothing), as over an alert.
    if (window)
        InputFocus::cover(this, focus);
    // Rises from the bottom edge.
    const QRect target = panelRect();
    // Starts exactly one panel height lower, just below the bottom edge, and the animation slides
    // it up to its resting place.
    m_panel->setGeometry(target.translated(0, target.height()));
    m_rise = new QPropertyAnimation(m_panel, "pos", this);
    // riseMs passes through Dispatch's scaling before use.
    m_rise->setDuration(Dispatch::scaled(riseMs));
    m_rise->setEasingCurve(QEasingCurve::OutCubic);
    m_rise->setStartValue(m_panel->pos());
    m_rise->setEndValue(target.topLeft());
    m_rise->start();
    // Its buttons take no tap before they stand still and she has seen them.
    InputGate::comesIn(this, m_rise);
}

void ActionSheet::dismiss()
{
    // Closes only once. Stopping the rise keeps it from moving a panel that is being hidden.
    // deleteLater lets callers still running, such as clickButtonAtIndex, finish with the object.
    if (m_closed)
        return;
    m_closed = true;
    m_open = false;
    openList().removeAll(this);
    if (m_rise)
        m_rise->stop();
    InputFocus::uncover(this);
    InputGate::cameIn(this);
    hide();
    deleteLater();
}

void ActionSheet::clickButtonAtIndex(int index)
{
    // Presses on a closed sheet and indexes out of range are ignored.
    if (m_closed || index < 0 || index >= m_buttons.size())
        return;
    // If the asking screen may no longer be answered, the sheet closes without emitting clicked or
    // telling the delegate.
    if (!m_asker.mayAnswer()) {
        dismiss();
        return;
    }
    // A slot on clicked may delete or dismiss the sheet, so the guard and the m_closed check keep
    // the delegate from being told then. The delegate may delete it too, hence the second check
    // before dismiss.
    QPointer<ActionSheet> self(this);
    Q_EMIT clicked(index);
    if (!self || m_closed)
        return;
    if (ActionSheetDelegate *d = delegate())
        d->actionSheetClickedButtonAtIndex(this, index);
    if (self)
        dismiss();
}

bool ActionSheet::clickButton(const QString &title)
{
    // Matches the first button with exactly this title. Returns false when none matches or the
    // sheet has closed, and true once the press has been made.
    const int index = int(m_buttons.indexOf(title));
    if (index < 0 || m_closed)
        return false;
    clickButtonAtIndex(index);
    return true;
}

QList<ActionSheet *> ActionSheet::openSheets()
{
    QList<ActionSheet *> list;
    for (const QPointer<ActionSheet> &s : std::as_const(openList()))
        if (s)
            list.append(s);
    return list;
}

ActionSheet *ActionSheet::findOpen(const QString &title)
{
    const QList<ActionSheet *> list = openSheets();
    // Walks newest first, so of two open sheets with the same title, the later one is returned.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if ((*it)->title() == title)
            return *it;
    return nullptr;
}

void ActionSheet::mousePressEvent(QMouseEvent *event)
{
    // A tap on the dimmed window outside the panel cancels.
    if (m_panel && !m_panel->geometry().contains(event->position().toPoint()) && m_cancelIndex >= 0) {
        // Only a sheet with a cancel button cancels on a tap outside its panel.
        clickButtonAtIndex(m_cancelIndex);
        return;
    }
    // Accepted so the press is not passed on to the sheet's parent, including a tap outside the
    // panel when no cancel button can answer it.
    event->accept();
}

bool ActionSheet::focusNextPrevChild(bool)
{
    return true; // Tab stays on the sheet
}

void ActionSheet::paintEvent(QPaintEvent *)
{
    // As a dialog of its own, the sheet has no window beneath it to dim.
    if (isWindow())
        return;
    QPainter p(this);
    // Black at alpha 100 of 255 over the whole sheet dims the window beneath.
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}

void ActionSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the panel on the bottom edge when the sheet resizes, but not while the rise runs,
    // because the animation is setting the position then.
    if (m_panel && (!m_rise || m_rise->state() != QAbstractAnimation::Running))
        m_panel->move(panelRect().topLeft());
}
