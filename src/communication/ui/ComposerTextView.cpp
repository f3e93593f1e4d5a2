/*
 * Routes every text insertion through allows before QPlainTextEdit sees it: key presses, committed
 * input-method text and pasted text are dropped when shouldChangeText refuses. Focus changes are
 * re-emitted as the editing signals.
 */
#include "communication/ui/ComposerTextView.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

ComposerTextView::ComposerTextView(QWidget *parent) : QPlainTextEdit(parent)
{}

void ComposerTextView::keyPressEvent(QKeyEvent *event)
{
    QString inserted;
    // Both return keys become "\n" so the callback sees one form. Printable characters and
    // surrogate halves pass as typed, while keys such as arrows or backspace give an empty string
    // and are never asked.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->text() == QLatin1String("\r") ||
        event->text() == QLatin1String("\n"))
        inserted = QStringLiteral("\n");
    else if (!event->text().isEmpty() && !event->text().at(0).isNull() &&
             (event->text().at(0).isPrint() || event->text().at(0).isSurrogate()))
        inserted = event->text();
    // Ctrl or Meta chords are not asked, so shortcuts such as undo still reach the base class; a
    // paste is checked later in insertFromMimeData.
    if (!inserted.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !allows(inserted)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerTextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !allows(event->commitString())) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void ComposerTextView::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && !allows(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void ComposerTextView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT editingBegan();
}

void ComposerTextView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    Q_EMIT editingEnded();
}
