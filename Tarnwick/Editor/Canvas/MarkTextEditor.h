#pragma once

#include <QObject>

#include <memory>

namespace tarnwick {

class CanvasView;
class SessionTextEditing;
class TypingField;

// Types a text mark in place: a see-through text box over the canvas where the mark's text
// is drawn, in its font and colour at the current zoom, that follows the zoom and the scroll
// while it is open. Every change goes to the session at once; Escape ends the typing.
//
// Main thread only.
class MarkTextEditor : public QObject {
    Q_OBJECT

public:
    // Both outlive this object.
    MarkTextEditor(CanvasView& view, SessionTextEditing& text);
    ~MarkTextEditor() override;

    // The box, shown only while a mark is typed.
    TypingField& field() const { return *m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void began();
    void ended();
    // Puts the box over the mark as it is drawn now.
    void place();

    CanvasView& m_view;
    SessionTextEditing& m_text;
    std::unique_ptr<TypingField> m_field;
};

} // namespace tarnwick
