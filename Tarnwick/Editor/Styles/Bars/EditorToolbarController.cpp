/*
 * Builds the marks toolbar from the groups() table and keeps it in step with the session. The
 * constructor makes each button once, wraps it in an action that has both a view and a menu form,
 * and records the actions in order in m_items. Clicks and overflow entries only call setTool() on
 * the session; the marks on both change when sync() reads the session back. Session and toolbar
 * are held weakly because either can end before the controller, so the methods that read them
 * check first.
 */
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/Bars/MenuFormAction.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Bars/ToolbarOverflow.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"
#include "Tarnwick/SharedUI/ClosureMenuItem.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QMenu>
#include <QToolBar>

namespace tarnwick {

namespace {

const QString styleIdentifier = QStringLiteral("style");
const QString spaceItem = QStringLiteral("space");

QWidget* space(QWidget* parent)
{
    auto* gap = new QWidget(parent);
    gap->setFixedSize(EditorToolbarController::fixedSpace, 1);
    return gap;
}

} // namespace

const QList<EditorToolbarController::Group>& EditorToolbarController::groups()
{
    // Built once and kept for the whole run, so references to its groups stay valid. The order
    // here is the order in the toolbar, in itemIdentifiers() and in overflowTools().
    static const QList<Group> table{
        {QStringLiteral("select"), {EditorTool::select, EditorTool::crop}},
        {QStringLiteral("lines"), {EditorTool::arrow, EditorTool::line}},
        {QStringLiteral("shapes"), {EditorTool::rectangle, EditorTool::filledRectangle, EditorTool::ellipse}},
        {QStringLiteral("draw"), {EditorTool::pencil, EditorTool::highlighter, EditorTool::text, EditorTool::counter}},
        {QStringLiteral("hide"), {EditorTool::redact, EditorTool::spotlight, EditorTool::magnifier}},
    };
    return table;
}

EditorToolbarController::EditorToolbarController(EditorSession& session, StyleResources& resources)
    : m_session(&session)
    , m_toolbar(new QToolBar)
{
    m_toolbar->setObjectName(QStringLiteral("EditorToolbar.v6"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    new ToolbarOverflow(*m_toolbar);  // the toolbar owns it

    for (qsizetype g = 0; g < groups().size(); ++g) {
        const Group& group = groups()[g];
        QAction* item = groupItem(group);
        m_toolbar->addAction(item);
        m_items.append({QStringLiteral("tools.") + group.name, item});
        // Only gaps between groups are added here, four for five groups; the gap before the style
        // item follows the loop.
        if (g + 1 < groups().size())
            m_items.append({spaceItem, m_toolbar->addWidget(space(m_toolbar))});
    }
    m_items.append({spaceItem, m_toolbar->addWidget(space(m_toolbar))});
    // The button has to exist before styleItem(), whose view factory captures the pointer by
    // value.
    m_styleButton = new StyleButton;
    m_styleButton->onClick = [this] { showStylePopover(); };
    QAction* style = styleItem();
    m_toolbar->addAction(style);
    m_items.append({styleIdentifier, style});

    m_stylePopover = new StylePopover(session, resources);
    m_popover = std::make_unique<Popover>(m_stylePopover);
    // A change of the popover's content can change its size, so the frame is fitted again each
    // time.
    connect(m_stylePopover, &StylePopover::contentChanged, m_popover.get(), &Popover::fit);
    // Comes last because it writes to the style button, the tool buttons and the menu entries made
    // above.
    sync();
}

EditorToolbarController::~EditorToolbarController()
{
    // The weak pointer is null when a host has already destroyed the toolbar, and deleting null
    // does nothing.
    delete m_toolbar.data();
}

CapsuleButton* EditorToolbarController::makeToolButton(EditorTool tool)
{
    // The key is shown in upper case after the title: a key of a gives a help text ending in (A).
    const QString help = editorTools::title(tool) + QStringLiteral(" (") + QString(editorTools::key(tool)).toUpper()
        + u')';
    auto* button = new CapsuleButton(editorTools::symbol(tool), help);
    // The closure holds the session weakly and does not capture the controller, so a click after
    // the session has ended does nothing.
    QPointer<EditorSession> session = m_session;
    button->onClick = [session, tool] {
        if (session)
            session->setTool(tool);
    };
    m_toolButtons.insert(tool, button);
    return button;
}

QAction* EditorToolbarController::groupItem(const Group& group)
{
    // The buttons are made here and not in the factory, so that they are in m_toolButtons before
    // any view exists. The factory only puts these same buttons on a plate; a second call would
    // move them to the new plate, as a widget has one parent.
    QList<QWidget*> buttons;
    QStringList titles;
    for (const EditorTool tool : group.tools) {
        buttons.append(makeToolButton(tool));
        titles.append(editorTools::title(tool));
    }
    const QString title = titles.join(QStringLiteral(", "));
    auto* item = new MenuFormAction(
        title,
        [buttons, title](QWidget* parent) {
            auto* view = new GlassGroup(buttons, parent);
            view->setToolTip(title);
            return view;
        },
        m_toolbar);
    // With a menu set, the action appears in the overflow as a submenu of the group's tools
    // instead of a plain command.
    item->setMenu(toolsMenu(group.tools));
    return item;
}

QAction* EditorToolbarController::styleItem()
{
    auto* item = new MenuFormAction(
        editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Color and Thickness")),
        [button = m_styleButton](QWidget* parent) { return new GlassGroup({button}, parent); }, m_toolbar);
    // This serves the item's menu form in the overflow; a press on the button itself arrives
    // through onClick.
    connect(item, &QAction::triggered, this, &EditorToolbarController::showStylePopover);
    return item;
}

QMenu* EditorToolbarController::toolsMenu(const QList<EditorTool>& tools)
{
    auto* menu = new QMenu(m_toolbar);
    // The icons are rendered once in the menu's text colour as it is now; sync() updates the check
    // marks but not the icons.
    const QColor ink = menu->palette().color(QPalette::Text);
    QPointer<EditorSession> session = m_session;
    for (const EditorTool tool : tools) {
        QAction* entry = ClosureMenuItem::make(
            editorTools::title(tool),
            [session, tool] {
                if (session)
                    session->setTool(tool);
            },
            *menu);
        entry->setCheckable(true);
        // The session is used without a check because this runs only from the constructor, which
        // has a live session by reference.
        entry->setChecked(tool == m_session->tool());
        entry->setIcon(SymbolIcon::icon(editorTools::symbol(tool), ink));
        // Choosing the tool that is already current toggles the mark off, and no change of
        // tool comes to set it again.
        connect(entry, &QAction::triggered, entry, [entry, session, tool] {
            if (session)
                entry->setChecked(tool == session->tool());
        });
        m_overflowItems.insert(tool, entry);
        menu->addAction(entry);
    }
    return menu;
}

QStringList EditorToolbarController::itemIdentifiers() const
{
    QStringList ids;
    for (const auto& [id, action] : m_items)
        ids.append(id);
    return ids;
}

void EditorToolbarController::sync()
{
    // The buttons went with a toolbar its host ended.
    if (!m_session || !m_toolbar)
        return;
    // Every button is written, not just the changed one, so the old tool loses its selection in
    // the same pass.
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it)
        it.value()->setSelected(it.key() == m_session->tool());
    const ToolStyle style = m_session->style();
    // The style button is enabled only while the session names a tool to style, the same condition
    // that showStylePopover() tests.
    m_styleButton->update(style.color, style.size, m_session->styleTool().has_value());
    for (auto it = m_overflowItems.cbegin(); it != m_overflowItems.cend(); ++it)
        it.value()->setChecked(it.key() == m_session->tool());
}

// Opens at the style button when that is on screen, else at the place the window supplies; with
// neither, nothing opens.
void EditorToolbarController::showStylePopover()
{
    if (!m_session || !m_session->styleTool())
        return;
    // The popover takes in the session's current state before it is shown, so it does not open
    // with old values.
    m_stylePopover->sync();
    if (m_styleButton->isVisible()) {
        m_popover->showAt(m_styleButton, m_styleButton->rect());
        return;
    }
    // The style item overflowed or the toolbar is hidden.
    if (!fallbackAnchor)
        return;
    // The host can decline by returning nothing, and a null or hidden view counts as declining
    // too.
    const auto anchor = fallbackAnchor();
    if (anchor && anchor->view && anchor->view->isVisible())
        m_popover->showAt(anchor->view, anchor->rect);
}

double EditorToolbarController::requiredWindowWidth() const
{
    double width = 160;
    if (!m_toolbar)
        return width;
    // A gap is a plain widget without a layout, whose size hint is invalid (-1); its width of 32
    // comes from the minimum that setFixedSize() set, hence the larger of the two. A group 100
    // wide and one gap would give 160 + 100 + 32 = 292.
    for (QAction* action : m_toolbar->actions())
        if (QWidget* view = m_toolbar->widgetForAction(action))
            width += view->sizeHint().expandedTo(view->minimumSize()).width();
    return width;
}

QList<EditorTool> EditorToolbarController::overflowTools() const
{
    QList<EditorTool> hidden;
    if (!m_toolbar)
        return hidden;
    // Visibility is asked relative to the toolbar, so a button counts as hidden when its group was
    // folded away, but not merely because the window is not shown yet.
    for (const Group& group : groups())
        for (const EditorTool tool : group.tools)
            if (!m_toolButtons.value(tool)->isVisibleTo(m_toolbar))
                hidden.append(tool);
    return hidden;
}

} // namespace tarnwick
