#pragma once

#include <QPointer>

namespace tarnwick {

class CapsuleButton;
class EditorSession;

// Undo and redo in the bottom bar. Undo is enabled while the session can undo or a style
// change waits to settle (a click then settles it and undoes it at once); redo while it can
// redo and no style change waits. Holds the session weakly: once it is gone both stay off.
class HistoryButtons {
public:
    explicit HistoryButtons(EditorSession& session);

    CapsuleButton* undo() const { return m_undo; }
    CapsuleButton* redo() const { return m_redo; }
    void sync();

private:
    CapsuleButton* m_undo;
    CapsuleButton* m_redo;
    QPointer<EditorSession> m_session;
};

} // namespace tarnwick
