/*
 * Builds the two mode buttons and turns their clicks into session commands. A click does not move
 * the selection itself: the session changes its mode, and the next sync() shows the mode that it
 * reports.
 */
#include "Tarnwick/Editor/Styles/Bars/ModeSwitch.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"

#include <QKeySequence>

namespace tarnwick {

// Members are initialised in the order the header declares them, so both buttons must stay
// declared before m_control, which takes them into its row.
ModeSwitch::ModeSwitch(EditorSession& session)
    : m_session(&session)
    , m_annotate(new CapsuleButton(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Annotate")),
                                   editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor",
                                                                "Arrows, shapes and text on top of the screenshot")),
                                   nullptr))
    , m_editImage(new CapsuleButton(
          editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Edit Image")),
          editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Erase, move and type into the screenshot itself")) + QStringLiteral(" (")
              + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E).toString(QKeySequence::NativeText) + u')',
          nullptr))
    , m_control(new GlassGroup({m_annotate, m_editImage}))
{
    m_control->setAccessibleName(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Mode")));
    m_annotate->setChoice(true);
    m_editImage->setChoice(true);
    // The closures copy this weak pointer and not the switch, so they do nothing once the session
    // is gone and do not depend on the switch's lifetime.
    QPointer<EditorSession> weak = m_session;
    // Back to annotating keeps the pixel edits.
    m_annotate->onClick = [weak] {
        if (weak)
            weak->finishPicture();
    };
    m_editImage->onClick = [weak] {
        if (weak)
            weak->enterPicture();
    };
    sync();
}

void ModeSwitch::sync()
{
    // Exactly one choice is selected at a time; without a session that is Annotate.
    const bool picture = m_session && m_session->mode() == EditorMode::picture;
    m_annotate->setSelected(!picture);
    m_editImage->setSelected(picture);
}

} // namespace tarnwick
