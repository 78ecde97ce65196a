/*
 * Builds the column of style controls for the tool being edited and replaces it when its state
 * changes. Signals from the session and its style store reach scheduleSync, which requests a sync
 * while the widget is visible. There a fresh Shown snapshot is compared with the last one and, if
 * they differ, build and optionRow make a new content widget. Most controls write to the session
 * through change, and the rows follow at the next sync; CounterNumber gets the session itself.
 */
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Popover/Caption.h"
#include "Tarnwick/Editor/Styles/Popover/CounterNumber.h"
#include "Tarnwick/Editor/Styles/Popover/Segments.h"
#include "Tarnwick/Editor/Styles/Popover/Sizes.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"
#include "Tarnwick/Editor/Styles/Previews/StyleGrid.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// Shared by rows, sizeCaption and shortcutsHint, so a tool added here gains the size row, its
// caption and the [ ] hint together. filledRectangle falls to the default: it has a line style row
// but no size row.
bool hasSizeRow(EditorTool tool)
{
    switch (tool) {
    case EditorTool::arrow:
    case EditorTool::line:
    case EditorTool::rectangle:
    case EditorTool::ellipse:
    case EditorTool::text:
    case EditorTool::pencil:
    case EditorTool::highlighter:
    case EditorTool::counter:
    case EditorTool::magnifier:
        return true;
    default:
        return false;
    }
}

// A caption 6 above the control it heads (the rows themselves stand 14 apart).
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Caption(caption, box));
    control->setParent(box);
    column->addWidget(control);
    return box;
}

} // namespace

StylePopover::StylePopover(EditorSession& session, StyleResources& resources, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_resources(resources)
    , m_bridge(resources.colorPanel)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The layout holds this widget at its size hint, so its height follows the rows and a resize
    // from outside does not last.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    for (const auto signal : {&EditorSession::toolChanged, &EditorSession::selectionChanged,
                              &EditorSession::documentChanged, &EditorSession::revisionChanged})
        connect(&session, signal, this, &StylePopover::scheduleSync);
    connect(&session.styleStore(), &ToolStyleStore::stylesChanged, this, &StylePopover::scheduleSync);
}

StylePopover::~StylePopover() = default;

EditorTool StylePopover::shownTool() const
{
    if (!m_session)
        return EditorTool::select;
    return m_session->styleTool().value_or(m_session->tool());
}

// The order of appending is the order on screen, and the hint closes the list for every tool. Text
// gets, after any swatches, sizes, textStyle, lineStyle, pointer and hint. A tool the switch does
// not name, such as magnifier, keeps what the two checks before it added, plus the hint.
QList<StylePopover::Row> StylePopover::rows(EditorTool tool)
{
    QList<Row> made;
    if (editorTools::usesColor(tool))
        made.append(Row::swatches);
    if (hasSizeRow(tool))
        made.append(Row::sizes);
    switch (tool) {
    case EditorTool::arrow:
    case EditorTool::line:
    case EditorTool::rectangle:
    case EditorTool::filledRectangle:
    case EditorTool::ellipse:
        made.append(Row::lineStyle);
        break;
    case EditorTool::text:
        made.append({Row::textStyle, Row::lineStyle, Row::pointer});
        break;
    case EditorTool::pencil:
        made.append({Row::lineStyle, Row::smoothing});
        break;
    case EditorTool::highlighter:
        made.append(Row::smoothing);
        break;
    case EditorTool::counter:
        made.append({Row::counterNumber, Row::lineStyle, Row::pointer});
        break;
    case EditorTool::redact:
        made.append(Row::howToHide);
        break;
    default:
        break;
    }
    made.append(Row::hint);
    return made;
}

std::optional<QString> StylePopover::sizeCaption(EditorTool tool)
{
    if (!hasSizeRow(tool))
        return std::nullopt;
    if (tool == EditorTool::text)
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Size"));
    return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Thickness"));
}

QString StylePopover::shortcutsHint(EditorTool tool)
{
    if (tool == EditorTool::text)
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "1–8 — color · [ ] — size"));
    if (hasSizeRow(tool))
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "1–8 — color · [ ] — thickness"));
    return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "1–8 — color"));
}

StylePopover::Shown StylePopover::current() const
{
    return Shown{shownTool(), m_session->style(), m_session->selectedCounterNumber().has_value()};
}

void StylePopover::scheduleSync()
{
    // Hidden, it is brought up to date when the host shows it.
    if (isVisible())
        m_sync.request();
}

void StylePopover::sync()
{
    if (!m_session)
        return;
    // Equal snapshots end here without a rebuild or contentChanged, so document changes that do
    // not touch the rows leave the controls and their focus alone.
    const Shown shown = current();
    if (m_shown == shown && m_content)
        return;
    m_shown = shown;
    QWidget* made = build(shown);
    if (m_content) {
        // The old content stays a child until its deferred deletion; taken out of the layout, it
        // no longer counts towards the size computed below.
        m_layout->removeWidget(m_content);
        // A click on one of its controls may have led here.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = made;
    m_layout->addWidget(m_content);
    // Shown now rather than when the layout gets to it, so that the size is right at once.
    if (isVisible())
        m_content->show();
    // Comes before the signal, so that a host reading the size in its contentChanged handler gets
    // the new one.
    adjustSize();
    emit contentChanged();
}

// Edits a fresh copy of the session's style and writes it back whole, so untouched fields keep the
// session's present values, not those the rows were built with. The edit must run before this
// returns: the callers' inner lambdas capture the new value by reference.
void StylePopover::change(const std::function<void(ToolStyle&)>& edit)
{
    if (!m_session)
        return;
    ToolStyle style = m_session->style();
    edit(style);
    m_session->setStyle(style);
}

QWidget* StylePopover::build(const Shown& shown)
{
    auto* content = new QWidget(this);
    // The padding leaves 268 − 2 × 14 = 240 points for a row. A style grid of three 74-point tiles
    // with two gaps of 8 needs 238, so wider tiles or padding would soon not fit.
    content->setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
    for (const Row row : rows(shown.tool))
        column->addWidget(optionRow(row, shown, content));
    return content;
}

// Controls take their starting values from the snapshot, not from the session, so they match what
// sync compares next time. The callbacks may capture this because the controls are its
// descendants.
QWidget* StylePopover::optionRow(Row row, const Shown& shown, QWidget* parent)
{
    StylePreview& previews = m_resources.previews;
    const ToolStyle& style = shown.style;
    switch (row) {
    case Row::swatches:
        return new Swatches(style.color, m_bridge,
                            [this](const RGBA& color) { change([&](ToolStyle& s) { s.color = color; }); }, parent);
    case Row::sizes:
        // The optional is filled here: rows adds Row::sizes on the same hasSizeRow test that
        // sizeCaption uses.
        return captioned(*sizeCaption(shown.tool),
                         new Sizes(style.size, shown.tool == EditorTool::text,
                                   [this](SizeLevel size) { change([&](ToolStyle& s) { s.size = size; }); }),
                         parent);
    case Row::textStyle:
        return captioned(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Text style")),
                         StyleGrid::textStyles(previews, style.color, style.textStyle,
                                               [this](TextStyle value) {
                                                   change([&](ToolStyle& s) { s.textStyle = value; });
                                               }),
                         parent);
    case Row::lineStyle:
        return captioned(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Line style")),
                         StyleGrid::lineStyles(previews, shown.tool, style.color, style.lineStyle,
                                               [this](LineStyle value) {
                                                   change([&](ToolStyle& s) { s.lineStyle = value; });
                                               }),
                         parent);
    case Row::pointer:
        return captioned(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pointer (drag from the label)")),
                         StyleGrid::pointerStyles(previews, style.color, style.pointerStyle,
                                                  [this](PointerKind value) {
                                                      change([&](ToolStyle& s) { s.pointerStyle = value; });
                                                  }),
                         parent);
    case Row::smoothing:
        return captioned(
            editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Smoothing")),
            new Segments({{int(StrokeSmoothing::none), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Off"))},
                          {int(StrokeSmoothing::normal), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Normal"))},
                          {int(StrokeSmoothing::strong), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Strong"))}},
                         int(style.smoothing),
                         [this](int value) {
                             // Segments carries plain integers; the value comes from the list
                             // above, so the cast gives back one of those enumerators.
                             change([&](ToolStyle& s) { s.smoothing = StrokeSmoothing(value); });
                         }),
            parent);
    case Row::howToHide:
        return captioned(
            editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "How to hide")),
            new Segments({{int(RedactMode::pixelate), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pixelate"))},
                          {int(RedactMode::blur), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Blur"))},
                          {int(RedactMode::blackout), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Fill"))}},
                         int(style.redactMode),
                         [this](int value) { change([&](ToolStyle& s) { s.redactMode = RedactMode(value); }); }),
            parent);
    case Row::counterNumber:
        // The session must be alive here, which sync checked before calling build.
        return new CounterNumber(*m_session, parent);
    case Row::hint: {
        auto* hint = new QLabel(shortcutsHint(shown.tool), parent);
        Caption::style(*hint, true);
        return hint;
    }
    }
    return new QWidget(parent);
}

// Catches up on changes that scheduleSync ignored while hidden. If the host has just called sync,
// the snapshots match and nothing is rebuilt.
void StylePopover::showEvent(QShowEvent* event)
{
    sync();
    QWidget::showEvent(event);
}

void StylePopover::hideEvent(QHideEvent* event)
{
    // The colour panel may stay open; what it picks no longer belongs to this popover.
    m_bridge.detach();
    QWidget::hideEvent(event);
}

} // namespace tarnwick
