// The tools' styles in the session: new marks, the style controls and restyling the selection.
#include "Tarnwick/Editor/Session/EditorSession.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/StyleApplier.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace tarnwick {

namespace {

// The guarded pointer turns null if the session is destroyed during the sleep, so it is tested
// before `current` is called.
QCoro::Task<> settleLater(QPointer<EditorSession> session, kestrin::Sleeper& sleeper, std::function<bool()> current)
{
    co_await sleeper.sleep(EditorSession::styleSettleDelay);
    if (session && current())
        session->flushStyleChange();
}

// The counter is shared, so it can still be read after the wait even if the session is gone. Each
// new change raises it, so three quick changes end in one write, by the last wait.
QCoro::Task<> persistLater(QPointer<ToolStyleStore> store, kestrin::Sleeper& sleeper,
                           std::shared_ptr<quint64> tickets, quint64 ticket)
{
    co_await sleeper.sleep(EditorSession::styleSettleDelay);
    if (store && *tickets == ticket)
        store->persist();
}

} // namespace

// Gives a new mark its own id and the active tool's stored style, with the line width already in
// picture pixels. Line style and smoothing are set just for tools that offer them; other marks
// keep the defaults of Annotation.
Annotation EditorSession::styled(Shape shape) const
{
    const ToolStyle style = m_styleStore.style(m_tool);
    Annotation mark;
    mark.id = QUuid::createUuid();
    mark.shape = std::move(shape);
    mark.color = style.color;
    mark.lineWidth = lineWidth();
    if (!ToolStyle::lineStyleChoices(m_tool).isEmpty())
        mark.lineStyle = style.lineStyle;
    if (m_tool == EditorTool::pencil || m_tool == EditorTool::highlighter)
        mark.smoothing = style.smoothing;
    return mark;
}

double EditorSession::fontSize() const
{
    // The level gives points and the scale turns them into picture pixels: medium is 24 points, so
    // 48 at scale 2.
    return sizeLevels::fontSize(m_styleStore.style(m_tool).size) * m_scale;
}

double EditorSession::lineWidth() const
{
    return sizeLevels::lineWidth(m_styleStore.style(m_tool).size) * m_scale;
}

std::optional<Annotation> EditorSession::singleSelection() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    return m_document.annotation(*m_selection.cbegin());
}

std::optional<EditorTool> EditorSession::styleTool() const
{
    // A lone mark names its owner even if that tool has no style, such as spotlight; the filter
    // below applies to larger selections.
    if (const auto mark = singleSelection())
        return editorTools::owning(*mark);
    QList<EditorTool> owners;
    // Walking the document instead of the selection makes the first owner that of the earliest
    // selected mark. The active tool still wins if it owns one of them: with an arrow and a text
    // selected, the text tool stays the answer while it is active.
    for (const Annotation& mark : m_document.annotations) {
        if (!m_selection.contains(mark.id))
            continue;
        const EditorTool owner = editorTools::owning(mark);
        if (owner != EditorTool::select && owner != EditorTool::spotlight && owner != EditorTool::crop)
            owners.append(owner);
    }
    if (!owners.isEmpty())
        return owners.contains(m_tool) ? m_tool : owners.first();
    if (editorTools::hasStyle(m_tool))
        return m_tool;
    return std::nullopt;
}

ToolStyle EditorSession::style() const
{
    const auto tool = styleTool();
    if (!tool)
        return m_styleStore.style(m_tool);
    const ToolStyle base = m_styleStore.style(*tool);
    // A single mark is read for its own look; with several selected, the stored style of the
    // chosen tool stands for all of them.
    if (const auto mark = singleSelection())
        return StyleApplier::style(*mark, base, m_scale);
    return base;
}

void EditorSession::setStyle(const ToolStyle& style)
{
    const auto tool = styleTool();
    if (!tool)
        return;
    // Taken before text editing ends and before the store changes, because it is the starting
    // point for working out what the user changed.
    const ToolStyle old = this->style();
    if (endTextEditing)
        endTextEditing();
    // The tool shown in the controls comes first, then each other owner in the selection once, so
    // that every tool involved has its stored style updated.
    QList<EditorTool> tools{*tool};
    for (const QUuid& id : std::as_const(m_selection)) {
        if (const auto mark = m_document.annotation(id); mark && !tools.contains(editorTools::owning(*mark)))
            tools.append(editorTools::owning(*mark));
    }
    auto styles = m_styleStore.styles();
    for (const EditorTool each : std::as_const(tools)) {
        // Other tools start from their own stored style and adopt the step from old to new,
        // instead of being overwritten with the whole style.
        const ToolStyle start = each == *tool ? style : m_styleStore.style(each);
        styles.insert(each, start.adopting(old, style));
    }
    // The store must be updated first, since restyleSelection() reads it for the base of each
    // mark.
    m_styleStore.setStyles(styles);
    restyleSelection(old, style);
}

void EditorSession::restyleSelection(const ToolStyle& from, const ToolStyle& to)
{
    // With no marks to change there is no document step to make, so the stored style is just saved
    // after the delay.
    if (m_selection.isEmpty()) {
        schedulePersist();
        bumpRevision();
        return;
    }
    AnnotationDocument copy = m_document;
    // The loop reads the current document while replacements go into the copy, so the list being
    // walked does not change.
    for (const Annotation& mark : m_document.annotations) {
        if (!m_selection.contains(mark.id))
            continue;
        const ToolStyle base = m_styleStore.style(editorTools::owning(mark));
        const ToolStyle target = StyleApplier::style(mark, base, m_scale).adopting(from, to);
        copy.replace(StyleApplier::apply(target, mark, m_scale));
    }
    previewSettling(std::move(copy));
}

std::optional<qint64> EditorSession::selectedCounterNumber() const
{
    const auto mark = singleSelection();
    if (!mark)
        return std::nullopt;
    if (const auto* counter = mark->shape.as<Shape::Counter>())
        return counter->number;
    return std::nullopt;
}

void EditorSession::setSelectedCounterNumber(std::optional<qint64> number)
{
    auto mark = singleSelection();
    if (!number || !mark || !mark->isCounter())
        return;
    // Numbers below 1 become 1, so both 0 and -3 give 1. The mark is a copy, and the document sees
    // the change through the replace below.
    mark->shape.as<Shape::Counter>()->number = std::max<qint64>(*number, 1);
    AnnotationDocument copy = m_document;
    copy.replace(*mark);
    prologue();
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Renumber")));
}

void EditorSession::previewSettling(AnnotationDocument document)
{
    // A change that arrives while another is pending keeps the first starting state: red to blue
    // to green within the delay becomes one step from red to green. It must be copied before
    // setDocument() replaces the document.
    AnnotationDocument before = m_pendingStyle ? m_pendingStyle->before : m_document;
    // A newer ticket makes the earlier wait find itself stale.
    const quint64 ticket = ++m_styleTickets;
    setDocument(std::move(document));
    bumpRevision();
    m_pendingStyle = PendingStyle{std::move(before), ticket};
    auto current = [session = QPointer(this), ticket] {
        return session && session->m_pendingStyle && session->m_pendingStyle->ticket == ticket;
    };
    // Dropping the task does not stop the coroutine, which goes on waiting by itself; the ticket
    // check decides whether it still has work to do.
    [[maybe_unused]] const auto waiting = settleLater(QPointer(this), m_sleeper, current);
}

void EditorSession::flushStyleChange()
{
    // Calling this with nothing pending does nothing, so a timer and a direct call can both end
    // the same change.
    if (!m_pendingStyle)
        return;
    AnnotationDocument before = std::move(m_pendingStyle->before);
    // Cleared before the commit, so a nested call finds nothing pending. The starting state has to
    // be moved out first, as the reset destroys it.
    m_pendingStyle.reset();
    ++m_styleTickets;
    m_styleStore.persist();
    // The document already shows the new look from the preview, so the earlier state is passed
    // along as the one to go back to.
    commit(m_document, editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Change Style")), before);
}

void EditorSession::schedulePersist()
{
    // This counter is separate from the one for pending restyles, so saving the store and settling
    // a document change do not cancel each other.
    const quint64 ticket = ++*m_persistTickets;
    [[maybe_unused]] const auto waiting =
        persistLater(QPointer(&m_styleStore), m_sleeper, m_persistTickets, ticket);
}

} // namespace tarnwick
