/*
 * Dresses a text edit down to bare text and measures the box it needs. The constructor takes away
 * frame, scroll bars, wrapping and background, and leaves the field hidden until its owner shows
 * it. Padding is kept as viewport margins, which contentSize() adds back to the document's own
 * size.
 */
#include "Tarnwick/Editor/Canvas/TypingField.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextDocument>

namespace tarnwick {

TypingField::TypingField(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(0);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    hide();
}

void TypingField::load(const QString& text)
{
    const QSignalBlocker quiet(this);
    const QSignalBlocker quietDocument(document());
    setPlainText(text);
    moveCursor(QTextCursor::End);
    document()->clearUndoRedoStacks();
}

void TypingField::setPadding(QMargins padding)
{
    if (viewportMargins() != padding)
        setViewportMargins(padding);
}

QSizeF TypingField::contentSize() const
{
    // With an ideal width of 50 and 4 pixels of padding on each side, the width is 50 + 4 + 4 + 2
    // = 60.
    const QMargins padding = viewportMargins();
    // The caret needs a pixel past the last glyph.
    return {document()->idealWidth() + padding.left() + padding.right() + 2,
            document()->size().height() + padding.top() + padding.bottom()};
}

void TypingField::setTextColor(const QColor& color)
{
    QPalette colors = palette();
    if (colors.color(QPalette::Text) == color)
        return;
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

void TypingField::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier held, or with no handler set, goes on to QTextEdit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && escaped) {
        escaped();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

} // namespace tarnwick
