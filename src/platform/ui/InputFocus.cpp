#include "InputFocus.h"

#include <QApplication>
#include <QWidget>

namespace {

bool within(const QWidget *widget, const QWidget *area)
{
    return widget && area && (widget == area || area->isAncestorOf(widget));
}

// Whether `a` is drawn above `b`: the branches that hold them below their
// nearest common ancestor, in that ancestor's stacking order. A widget is
// not above what it holds, nor below it.
bool drawnAbove(const QWidget *a, const QWidget *b)
{
    for (const QWidget *pa = a; pa && pa->parentWidget(); pa = pa->parentWidget()) {
        const QWidget *parent = pa->parentWidget();
        for (const QWidget *pb = b; pb; pb = pb->parentWidget()) {
            if (pb->parentWidget() == parent) {
                const QObjectList &stack = parent->children();
                return stack.indexOf(pa) > stack.indexOf(pb);
            }
        }
    }
    return false;
}

} // namespace

InputFocus::InputFocus()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &InputFocus::focusMoved);
}

InputFocus &InputFocus::instance()
{
    static auto *focus = new InputFocus;
    return *focus;
}

void InputFocus::leave(QWidget *container, QWidget *to)
{
    if (!container)
        return;
    QWidget *focus = container->window()->focusWidget();
    if (within(focus, container) && !within(focus, to))
        focus->clearFocus();
}

void InputFocus::cover(QWidget *cover, QWidget *before)
{
    if (!cover)
        return;
    InputFocus &self = instance();
    self.m_covers.removeIf([cover](const Cover &c) { return !c.widget || c.widget == cover; });
    self.m_covers.append(Cover{cover, within(before, cover) ? nullptr : before});
    if (!within(cover->window()->focusWidget(), cover))
        cover->setFocus(Qt::PopupFocusReason);
}

void InputFocus::uncover(QWidget *cover, QWidget *fallback)
{
    if (!cover)
        return;
    InputFocus &self = instance();
    QPointer<QWidget> under;
    for (qsizetype i = 0; i < self.m_covers.size(); ++i) {
        if (self.m_covers.at(i).widget == cover) {
            under = self.m_covers.takeAt(i).under;
            break;
        }
    }
    self.m_covers.removeIf([](const Cover &c) { return !c.widget; });
    QWidget *window = cover->window();
    const auto shown = [window, cover](const QWidget *w) {
        return w && w->window() == window && w->isVisible() && !within(w, cover);
    };
    QWidget *back = shown(under) ? under.data() : shown(fallback) ? fallback : nullptr;
    // A cover that came over this one gives the keys, when it goes, to what
    // this one would have given them.
    for (Cover &c : self.m_covers)
        if (within(c.under, cover))
            c.under = back;

    QWidget *focus = window->focusWidget();
    if (focus && !within(focus, cover))
        return; // the keys went elsewhere meanwhile
    if (Cover *top = self.top(window); top && !within(back, top->widget)) {
        top->widget->setFocus(Qt::PopupFocusReason);
        return;
    }
    // Cleared before the cover hides: a cover that hides with the focus
    // would hand it on to the next widget of the window.
    if (back)
        back->setFocus(Qt::PopupFocusReason);
    else if (focus)
        focus->clearFocus();
}

void InputFocus::forget(const QWidget *input)
{
    if (!input)
        return;
    for (Cover &c : instance().m_covers)
        if (c.under == input)
            c.under = nullptr;
}

InputFocus::Cover *InputFocus::top(const QWidget *window)
{
    Cover *top = nullptr;
    for (Cover &c : m_covers) {
        if (!c.widget || c.widget->window() != window || !c.widget->isVisible())
            continue;
        if (!top || drawnAbove(c.widget, top->widget))
            top = &c;
    }
    return top;
}

void InputFocus::focusMoved(QWidget *, QWidget *now)
{
    if (!now)
        return;
    Cover *top = this->top(now->window());
    if (top && !within(now, top->widget))
        top->widget->setFocus(Qt::PopupFocusReason);
}
