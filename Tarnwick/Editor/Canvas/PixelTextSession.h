#pragma once

#include "Tarnwick/Editor/Canvas/TextEditing.h"

#include <optional>

namespace tarnwick {

class EditorSession;

// The session's side of typing a pixel text in place: while open the session leaves the
// text out of its picture, each change of the string is a live preview, and the end is one
// "Text" step from the document handed in; a text left blank removes its edit.
class PixelTextSession final : public TextEditing {
public:
    explicit PixelTextSession(EditorSession& session);

    bool isOpen() const override { return m_id.has_value(); }
    const std::optional<QUuid>& editingID() const { return m_id; }
    // Opens a pixel text of the document, finishing one still open; nothing for an id that
    // names no pixel text.
    void begin(const QUuid& id, const AnnotationDocument& before) override;
    // What was typed so far; nothing when the edit has left the document.
    void setString(const QString& string);
    void finish() override;

private:
    EditorSession& m_session;
    std::optional<QUuid> m_id;
    std::optional<AnnotationDocument> m_before;
};

} // namespace tarnwick
