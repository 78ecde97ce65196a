#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/Bars/StyleButton.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StylePopover.h"

#include <QToolBar>

namespace tarnwick {

namespace {

const QString styleItem = QStringLiteral("style");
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

    for (qsizetype g = 0; g < groups().size(); ++g) {
        const Group& group = groups()[g];
        QList<QWidget*> buttons;
        QStringList titles;
        for (const EditorTool tool : group.tools) {
            buttons.append(makeToolButton(tool));
            titles.append(editorTools::title(tool));
        }
        auto* item = new GlassGroup(buttons, m_toolbar);
        item->setToolTip(titles.join(QStringLiteral(", ")));
        m_items.append({QStringLiteral("tools.") + group.name, m_toolbar->addWidget(item)});
        if (g + 1 < groups().size())
            m_items.append({spaceItem, m_toolbar->addWidget(space(m_toolbar))});
    }
    m_items.append({spaceItem, m_toolbar->addWidget(space(m_toolbar))});
    m_styleButton = new StyleButton;
    m_styleButton->onClick = [this] { showStylePopover(); };
    m_items.append({styleItem, m_toolbar->addWidget(new GlassGroup({m_styleButton}, m_toolbar))});

    m_stylePopover = new StylePopover(session, resources);
    m_popover = std::make_unique<Popover>(m_stylePopover);
    connect(m_stylePopover, &StylePopover::contentChanged, m_popover.get(), &Popover::fit);
    sync();
}

EditorToolbarController::~EditorToolbarController()
{
    delete m_toolbar.data();
}

CapsuleButton* EditorToolbarController::makeToolButton(EditorTool tool)
{
    const QString help = editorTools::title(tool) + QStringLiteral(" (") + QString(editorTools::key(tool)).toUpper()
        + u')';
    auto* button = new CapsuleButton(editorTools::symbol(tool), help);
    QPointer<EditorSession> session = m_session;
    button->onClick = [session, tool] {
        if (session)
            session->setTool(tool);
    };
    m_toolButtons.insert(tool, button);
    return button;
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
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it)
        it.value()->setSelected(it.key() == m_session->tool());
    const ToolStyle style = m_session->style();
    m_styleButton->update(style.color, style.size, m_session->styleTool().has_value());
}

void EditorToolbarController::showStylePopover()
{
    if (!m_session || !m_session->styleTool())
        return;
    m_stylePopover->sync();
    if (m_styleButton->isVisible()) {
        m_popover->showAt(m_styleButton, m_styleButton->rect());
        return;
    }
    // The style item overflowed or the toolbar is hidden.
    if (!fallbackAnchor)
        return;
    const auto anchor = fallbackAnchor();
    if (anchor && anchor->view && anchor->view->isVisible())
        m_popover->showAt(anchor->view, anchor->rect);
}

double EditorToolbarController::requiredWindowWidth() const
{
    double width = 160;
    if (!m_toolbar)
        return width;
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
    for (const Group& group : groups())
        for (const EditorTool tool : group.tools)
            if (!m_toolButtons.value(tool)->isVisibleTo(m_toolbar))
                hidden.append(tool);
    return hidden;
}

} // namespace tarnwick
