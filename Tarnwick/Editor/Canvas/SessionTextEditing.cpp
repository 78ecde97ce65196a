/*
 * Runs the typing of one text mark, from begin() through any number of setString() calls to
 * finish(). The typed string is kept here as well as in the session's document, and its state is
 * updated before listeners are told.
 */
#include "Tarnwick/Editor/Canvas/SessionTextEditing.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"

namespace tarnwick {

SessionTextEditing::SessionTextEditing(EditorSession& session, QObject* parent) : QObject(parent), m_session(session)
{
}

SessionTextEditing::~SessionTextEditing() = default;

void SessionTextEditing::begin(const QUuid& id, const AnnotationDocument& before)
{
    const std::optional<Annotation> mark = m_session.document().annotation(id);
    const auto* text = mark ? mark->shape.as<Shape::Text>() : nullptr;
    if (!text)
        return;
    const QString string = text->string;
    finish();
    // A style still being tried settles as its own step before the typing's.
    m_session.flushStyleChange();
    // Set before the id and began() go out, so that whoever reacts can already ask for editingID()
    // and string().
    m_editing = Editing{id, before, string};
    m_session.setEditingTextID(id);
    emit began(id);
    m_session.bumpRevision();
}

void SessionTextEditing::finish()
{
    if (!m_editing)
        return;
    // Taken out and cleared first: a finish() called again from a listener then returns at once.
    const Editing editing = std::move(*m_editing);
    m_editing.reset();
    m_session.setEditingTextID(std::nullopt);
    emit ended();

    AnnotationDocument document = m_session.document();
    // Judged by the string kept here, not the document's, so a mark that has already gone needs no
    // lookup.
    if (editing.string.trimmed().isEmpty()) {
        document.remove({editing.id});
        m_session.setSelection({});
    }
    // A new label left blank leaves the document as it was: no step.
    m_session.commit(std::move(document), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Text")), editing.before);
}

std::optional<QUuid> SessionTextEditing::editingID() const
{
    if (!m_editing)
        return std::nullopt;
    return m_editing->id;
}

QString SessionTextEditing::string() const
{
    return m_editing ? m_editing->string : QString();
}

void SessionTextEditing::setString(const QString& string)
{
    if (!m_editing)
        return;
    // Kept even when the mark turns out to be gone, because finish() decides by it.
    m_editing->string = string;
    AnnotationDocument document = m_session.document();
    std::optional<Annotation> mark = document.annotation(m_editing->id);
    auto* text = mark ? mark->shape.as<Shape::Text>() : nullptr;
    // The mark may have gone meanwhile: the typing then changes nothing.
    if (!text)
        return;
    text->string = string;
    document.replace(*mark);
    m_session.setDocument(std::move(document));
    m_session.bumpRevision();
}

} // namespace tarnwick
