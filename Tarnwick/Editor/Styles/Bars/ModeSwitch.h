#pragma once

#include <QPointer>

namespace tarnwick {

class CapsuleButton;
class EditorSession;
class GlassGroup;

// The switch between annotating ("Annotate") and editing the picture itself ("Edit Image"):
// two choices on one plate, the current mode selected after each sync().
class ModeSwitch {
public:
    explicit ModeSwitch(EditorSession& session);

    GlassGroup* control() const { return m_control; }
    CapsuleButton* annotate() const { return m_annotate; }
    CapsuleButton* editImage() const { return m_editImage; }
    void sync();

private:
    QPointer<EditorSession> m_session;
    CapsuleButton* m_annotate;
    CapsuleButton* m_editImage;
    GlassGroup* m_control;
};

} // namespace tarnwick
