#pragma once

#include <QTextEdit>

#include <functional>

namespace tarnwick {

// The text box laid over the canvas while a text is typed in place: frameless, see-through,
// plain text on lines that break only where the user breaks them, with the text document's
// own undo. Escape ends the typing.
class TypingField : public QTextEdit {
    Q_OBJECT

public:
    explicit TypingField(QWidget* parent = nullptr);

    std::function<void()> escaped;

    // Puts the text in without a change signal and with a fresh undo history.
    void load(const QString& text);
    // The room between the box and its text, in widget pixels.
    void setPadding(QMargins padding);
    // The box that holds the text without scrolling, padding included.
    QSizeF contentSize() const;
    void setTextColor(const QColor& color);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tarnwick
