/*
 * Holds which pixel text is being typed and the document its undo step starts from. begin() stores
 * both, setString() writes each change into the session's document without a commit, and finish()
 * clears them and commits once.
 */
#include "Tarnwick/Editor/Canvas/PixelTextSession.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"

namespace tarnwick {

PixelTextSession::PixelTextSession(EditorSession& session) : m_session(session) { }

void PixelTextSession::begin(const QUuid& id, const AnnotationDocument& before)
{
    const auto edit = m_session.document().pixelEdit(id);
    if (!edit || !std::holds_alternative<PixelText>(edit->kind))
        return;
    // Checked first, so an id that names no pixel text leaves the open one alone.
    finish();
    m_id = id;
    m_before = before;
    m_session.setEditingTextID(id);
    m_session.bumpRevision();
}

void PixelTextSession::setString(const QString& string)
{
    if (!m_id)
        return;
    // The edit is read afresh each time, so style changes made during typing are kept.
    auto edit = m_session.document().pixelEdit(*m_id);
    if (!edit || !std::holds_alternative<PixelText>(edit->kind))
        return;
    std::get<PixelText>(edit->kind).string = string;
    AnnotationDocument copy = m_session.document();
    EditorSession::replace(*edit, copy);
    m_session.setDocument(std::move(copy));
    m_session.bumpRevision();
}

void PixelTextSession::finish()
{
    if (!m_id || !m_before)
        return;
    const QUuid id = *m_id;
    const AnnotationDocument before = std::move(*m_before);
    // Both are cleared before the session announces the change, so listeners already find nothing
    // open.
    m_id.reset();
    m_before.reset();
    m_session.setEditingTextID(std::nullopt);
    AnnotationDocument copy = m_session.document();
    const auto edit = copy.pixelEdit(id);
    const auto* text = edit ? std::get_if<PixelText>(&edit->kind) : nullptr;
    // Spaces alone count as blank.
    if (text && text->string.trimmed().isEmpty()) {
        copy.pixelEdits.removeIf([&](const PixelEdit& each) { return each.id == id; });
        m_session.setPictureSelection(std::nullopt);
    }
    m_session.commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Text")), before);
}

} // namespace tarnwick
