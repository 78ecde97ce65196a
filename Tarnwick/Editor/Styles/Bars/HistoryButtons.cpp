#include "Tarnwick/Editor/Styles/Bars/HistoryButtons.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"

namespace tarnwick {

HistoryButtons::HistoryButtons(EditorSession& session)
    : m_undo(new CapsuleButton(QStringLiteral("arrow.uturn.backward"),
                               editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Undo"))))
    , m_redo(new CapsuleButton(QStringLiteral("arrow.uturn.forward"),
                               editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Redo"))))
    , m_session(&session)
{
    // The session's own commands end typing, settle a waiting style change, move the history
    // when it can and tell that it moved.
    QPointer<EditorSession> weak = m_session;
    m_undo->onClick = [weak] {
        if (weak)
            weak->undo();
    };
    m_redo->onClick = [weak] {
        if (weak)
            weak->redo();
    };
    sync();
}

void HistoryButtons::sync()
{
    const bool alive = !m_session.isNull();
    m_undo->setEnabled(alive && (m_session->undoStack().canUndo() || m_session->hasPendingStyleChange()));
    m_redo->setEnabled(alive && m_session->undoStack().canRedo() && !m_session->hasPendingStyleChange());
}

} // namespace tarnwick
