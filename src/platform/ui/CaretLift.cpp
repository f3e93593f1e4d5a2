#include "platform/ui/CaretLift.h"

#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace CaretLift {

namespace {

// The caret where the view shows it: a caret past the top or bottom of the
// viewport (a new line, before the view has scrolled to it) is taken at
// that edge, where the view brings it.
QRect shownIn(QRect caret, const QWidget *viewport, const QWidget *to)
{
    const int height = viewport->height();
    if (caret.bottom() >= height)
        caret.moveBottom(height - 1);
    if (caret.top() < 0)
        caret.moveTop(0);
    return caret.translated(viewport->mapTo(to, QPoint(0, 0)));
}

} // namespace

QRect caretIn(const QWidget *input, const QWidget *to)
{
    // Both views give the caret in their viewport's coordinates.
    if (const auto *text = qobject_cast<const QTextEdit *>(input))
        return shownIn(text->cursorRect(), text->viewport(), to);
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(input))
        return shownIn(plain->cursorRect(), plain->viewport(), to);
    return {};
}

int below(const QRect &caret, int keyboardTop)
{
    return caret.bottom() + 1 - keyboardTop;
}

int lift(const QRect &caret, int keyboardTop, int kept, int least, int top)
{
    const int wanted = std::max({kept, least, below(caret, keyboardTop)});
    return std::max(0, std::min(wanted, caret.top() - top));
}

} // namespace CaretLift
