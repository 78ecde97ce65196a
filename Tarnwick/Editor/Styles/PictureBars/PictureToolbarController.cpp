/*
 * Builds the picture toolbar once, in the constructor, and from then on connects it to the session
 * in two directions. A click on a tool or a choice in the colour popover writes straight to the
 * session, without touching the look of the buttons. sync() goes the other way: it reads the
 * current tool and the fill colour from the session and marks the buttons to match. The session is
 * held weakly throughout, so once it is gone clicks and refreshes do nothing.
 */
#include "Tarnwick/Editor/Styles/PictureBars/PictureToolbarController.h"

#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/ClickableHost.h"
#include "Tarnwick/Editor/Styles/Bars/ColorDot.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Styles/Bars/GlassGroup.h"
#include "Tarnwick/Editor/Styles/PictureBars/PictureColorPopover.h"
#include "Tarnwick/Editor/Styles/Popover/Popover.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

namespace {

const char* symbol(PictureTool tool)
{
    switch (tool) {
    case PictureTool::select: return "rectangle.dashed";
    case PictureTool::eraser: return "eraser";
    case PictureTool::text: return "character.cursor.ibeam";
    case PictureTool::eyedropper: return "eyedropper";
    }
    // The switch has no default, so a compiler can warn when a new tool lacks its case; this
    // return only serves a value outside the enumeration.
    return "";
}

} // namespace

PictureToolbarController::PictureToolbarController(EditorSession& session, StyleResources& resources)
    : m_session(&session)
    , m_toolbar(new QToolBar)
{
    m_toolbar->setObjectName(QStringLiteral("PictureToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Nothing to customise.
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    QList<QWidget*> buttons;
    for (const PictureTool tool : allCases<PictureTool>())
        buttons.append(makeToolButton(tool));
    auto* tools = new GlassGroup(buttons, m_toolbar);
    tools->setToolTip(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Tools")));
    m_toolbar->addWidget(tools);
    m_items.append(QStringLiteral("picture.tools"));

    auto* gap = new QWidget(m_toolbar);
    gap->setFixedSize(EditorToolbarController::fixedSpace, 1);
    m_toolbar->addWidget(gap);
    m_items.append(QStringLiteral("space"));

    // The closures copy this weak pointer, so a popover that outlives the session reads no colour
    // and drops what is written.
    QPointer<EditorSession> weak = m_session;
    m_fillColors = new PictureColorPopover(
        {[weak] { return weak ? weak->fillColor() : std::nullopt; },
         [weak](std::optional<RGBA> color) {
             if (weak)
                 weak->setFillColor(color);
         }},
        true, resources.colorPanel, [this] {
            // m_fillPopover is still null when this closure is made. That is fine because it is
            // read only on a click, after the statement below has set it.
            m_fillPopover->hide();
            if (m_session)
                m_session->setPictureTool(PictureTool::eyedropper);
        });
    // The popover puts the content into its own layout and so becomes its parent; m_fillColors is
    // a plain pointer that must not be deleted separately.
    m_fillPopover = std::make_unique<Popover>(m_fillColors);
    connect(m_fillColors, &PictureColorPopover::contentChanged, m_fillPopover.get(), &Popover::fit);

    const QString fillTitle = editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Fill color"));
    m_fillButton = new ColorDot;
    m_fillHost = new ClickableHost(m_fillButton, [this] { showFillPopover(); });
    m_fillHost->setToolTip(
        editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Fill color: what an erased or moved piece leaves behind")));
    m_fillHost->setAccessibleName(fillTitle);
    m_toolbar->addWidget(new GlassGroup({m_fillHost}, m_toolbar));
    m_items.append(QStringLiteral("picture.fill"));
    // Must come last: sync() checks the session and the toolbar but uses m_fillButton unchecked.
    sync();
}

PictureToolbarController::~PictureToolbarController()
{
    // The pointer is already null when a host has deleted the toolbar first, and deleting null
    // does nothing.
    delete m_toolbar.data();
}

CapsuleButton* PictureToolbarController::makeToolButton(PictureTool tool)
{
    // A title "T" with the key "k" gives "T (K)".
    const QString help = pictureTools::title(tool) + QStringLiteral(" (") + QString(pictureTools::key(tool)).toUpper()
        + u')';
    auto* button = new CapsuleButton(QString::fromLatin1(symbol(tool)), help);
    button->setChoice(true);
    QPointer<EditorSession> session = m_session;
    button->onClick = [session, tool] {
        if (session)
            session->setPictureTool(tool);
    };
    m_toolButtons.insert(tool, button);
    return button;
}

QStringList PictureToolbarController::itemIdentifiers() const
{
    return m_items;
}

void PictureToolbarController::sync()
{
    if (!m_session || !m_toolbar)
        return;
    // Every button is set, not just the new one, so the tool that was left loses its mark.
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it)
        it.value()->setSelected(it.key() == m_session->pictureTool());
    m_fillButton->setColor(m_session->fillColor());
}

void PictureToolbarController::showFillPopover()
{
    if (!m_toolbar)
        return;
    // Updated before showing, because showAt() measures the content to size and place the popover.
    m_fillColors->sync();
    m_fillPopover->showAt(m_fillButton, m_fillButton->rect());
}

} // namespace tarnwick
