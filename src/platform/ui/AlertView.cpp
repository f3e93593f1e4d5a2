/*
 * Builds and runs the alert. The constructor orders the button titles, with cancel first when
 * given. show ties the alert to its asking screen, builds a fixed-width panel, lays the alert over
 * the current app window, centres the panel and covers the focus. Each press runs through
 * clickButtonAtIndex to the clicked signal, then the delegate, then dismiss. dismiss closes once,
 * takes the alert off the list of shown alerts, releases the focus cover and input gate, and
 * schedules deletion. An alert that cannot be tied to its screen is marked closed and deleted
 * without ever showing.
 */
#include "AlertView.h"
#include "AppWindow.h"
#include "InputFocus.h"
#include "InputGate.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Alerts shown and not yet closed, oldest first, read by the test hooks.
QList<QPointer<AlertView>> &shownAlerts()
{
    static QList<QPointer<AlertView>> list;
    return list;
}

// Fixed panel width; the panel's height follows from its contents at this width.
constexpr int kPanelWidth = 270;

} // namespace

// With cancel "OK" and others "Retry", OK is index 0 and Retry index 1. Without a cancel title,
// the other buttons start at 0.
AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
                     const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
    : m_title(title), m_message(message)
{
    setObjectName(QStringLiteral("alertView"));
    if (!cancelButtonTitle.isEmpty())
        m_buttons.append(cancelButtonTitle);
    m_buttons.append(otherButtonTitles);
    setDelegate(delegate);
}

AlertView::~AlertView()
{
    shownAlerts().removeAll(this);
}

void AlertView::setDelegate(AlertViewDelegate *delegate)
{
    // Screens and services are QObjects: they guard themselves.
    m_delegate.set(delegate);
}

void AlertView::setDelegateGuard(QObject *guard)
{
    m_delegate.setGuard(guard);
}

AlertViewDelegate *AlertView::delegate() const
{
    return m_delegate.get();
}

void AlertView::build()
{
    // Built once. The stylesheet gives every button a line above it and a height of at least 44.
    if (m_panel)
        return;
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("alertPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("#alertPanel { background: white; border-radius: 12px; }"
                                          "QPushButton { color: #007aff; border: none; border-top: 1px solid #dcdcdc;"
                                          " min-height: 44px; background: transparent; }"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 18, 0, 0);
    column->setSpacing(6);
    auto addLabel = [&](const QString &text, int pixelSize, bool bold, const char *name) {
        // Empty text adds no label, so an alert without a title or a message has no blank row.
        if (text.isEmpty())
            return;
        auto *label = new QLabel(text, m_panel);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(16, 0, 16, 0);
        QFont f = label->font();
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        label->setFont(f);
        column->addWidget(label);
    };
    addLabel(m_title, 17, true, "alertTitle");
    addLabel(m_message, 13, false, "alertMessage");
    column->addSpacing(12);
    // Exactly two buttons stand side by side; one button, or three and more, are stacked.
    QBoxLayout *row =
        m_buttons.size() == 2 ? static_cast<QBoxLayout *>(new QHBoxLayout) : static_cast<QBoxLayout *>(new QVBoxLayout);
    row->setSpacing(0);
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto *button = new QPushButton(m_buttons.at(i), m_panel);
        button->setObjectName(QStringLiteral("alertButton"));
        button->setProperty("buttonIndex", i);
        // A tap on a button leaves the focus where it was: a button holding
        // it as the alert hides would hand it on to the next widget of the
        // window, often a text input, and bring the keyboard up.
        button->setFocusPolicy(Qt::NoFocus);
        QFont f = button->font();
        f.setPixelSize(17);
        // The first button is bold when there is more than one, and that button is cancel only
        // when a cancel title was given.
        f.setBold(i == 0 && m_buttons.size() > 1);
        button->setFont(f);
        connect(button, &QPushButton::clicked, this, [this, i] { clickButtonAtIndex(i); });
        row->addWidget(button);
    }
    column->addLayout(row);
    m_panel->setFixedWidth(kPanelWidth);
    // Wrapping labels make the height depend on the width, so it is computed for 270 when the
    // layout supports that, else taken from the size hint; margins and spacing are included.
    const int height =
        column->hasHeightForWidth() ? column->totalHeightForWidth(kPanelWidth) : column->totalSizeHint().height();
    m_panel->setFixedHeight(height);
}

void AlertView::show()
{
    if (m_open || m_closed)
        return;
    // Only a delegate that is a widget can name the asking screen here.
    if (!m_asker.tie(this, dynamic_cast<QWidget *>(delegate()), [this] { dismiss(); })) {
        m_closed = true; // asked by a screen she has left: never shown
        deleteLater();
        return;
    }
    build();
    // Always the current window, unlike the sheet, which prefers its view's window. With no
    // window, the alert becomes a dialog the size of its panel.
    AppWindow *window = AppWindow::current();
    if (window) {
        setParent(window);
        setGeometry(window->rect());
    } else {
        setParent(nullptr, Qt::Dialog);
        setWindowTitle(m_title);
        resize(m_panel->size());
    }
    // Placed once before the first show; resizeEvent keeps it centred afterwards.
    placePanel();
    m_open = true;
    shownAlerts().append(this);
    // Read before showing, so it names the widget that held focus beneath the alert.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    QWidget::show();
    raise();
    InputGate::cameIn(this);
    // Keys reach the alert alone (that is, nothing), and the keyboard goes
    // down; the input she typed in edits again once it has gone.
    if (window)
        InputFocus::cover(this, focus);
}

void AlertView::dismiss()
{
    // Runs once. deleteLater lets callers still running, such as clickButtonAtIndex, finish with
    // the object.
    if (m_closed)
        return;
    m_closed = true;
    m_open = false;
    shownAlerts().removeAll(this);
    InputFocus::uncover(this);
    // What lay beneath shows again: the rest of a double tap on a button
    // does not reach it.
    InputGate::cameIn(this);
    hide();
    deleteLater();
}

void AlertView::clickButtonAtIndex(int index)
{
    if (m_closed || index < 0 || index >= m_buttons.size())
        return;
    // If the asking screen may no longer be answered, the alert closes without emitting clicked or
    // telling the delegate.
    if (!m_asker.mayAnswer()) {
        dismiss();
        return;
    }
    // Listeners of clicked, and then the delegate, may delete or dismiss the alert. The guard
    // stops work on a deleted object, and dismiss ignores a second call.
    QPointer<AlertView> self(this);
    Q_EMIT clicked(index);
    if (!self || m_closed)
        return;
    if (AlertViewDelegate *d = delegate())
        d->alertViewClickedButtonAtIndex(this, index);
    if (self)
        dismiss();
}

bool AlertView::clickButton(const QString &title)
{
    // Matches the first exact title; returns false if none matches or the alert has already
    // closed.
    const int index = int(m_buttons.indexOf(title));
    if (index < 0 || m_closed)
        return false;
    clickButtonAtIndex(index);
    return true;
}

QList<AlertView *> AlertView::openAlerts()
{
    QList<AlertView *> list;
    for (const QPointer<AlertView> &a : std::as_const(shownAlerts()))
        if (a)
            list.append(a);
    return list;
}

AlertView *AlertView::findOpen(const QString &messageOrTitle)
{
    // Searches newest first, and an alert matches by its message or by its title.
    const QList<AlertView *> list = openAlerts();
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if ((*it)->message() == messageOrTitle || (*it)->title() == messageOrTitle)
            return *it;
    return nullptr;
}

AlertView *AlertView::showMessage(const QString &title, const QString &message, const QString &button)
{
    // The alert deletes itself once closed, or at once if showing is refused, so the returned
    // pointer may already be scheduled for deletion.
    auto *alert = new AlertView(title, message, nullptr, button);
    alert->show();
    return alert;
}

void AlertView::placePanel()
{
    if (!m_panel)
        return;
    // Centres the panel. A 375×667 alert with a 270×150 panel puts it at (52, 258).
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

bool AlertView::focusNextPrevChild(bool)
{
    return true; // Tab stays on the alert, never reaching an input behind it
}

void AlertView::paintEvent(QPaintEvent *)
{
    // A dialog of its own has its panel's size and nothing to dim.
    if (isWindow())
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 100));
}

void AlertView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Re-centres the panel after every resize of the alert.
    placePanel();
}
