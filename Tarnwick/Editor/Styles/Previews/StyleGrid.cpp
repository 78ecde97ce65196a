/*
 * Arranges preview tiles in a three-column grid and supplies the contents for line, pointer and
 * text styles. Each factory turns its choices into items holding a picture, a translated title, a
 * selected flag and an action, then hands them to the one constructor. The pictures are made for
 * the colour passed in and the selection is fixed, so a change of either needs a new grid.
 */
#include "Tarnwick/Editor/Styles/Previews/StyleGrid.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyle.h"
#include "Tarnwick/Editor/Styles/Previews/PreviewTile.h"
#include "Tarnwick/Editor/Styles/Previews/StylePreview.h"

#include <QGridLayout>

namespace tarnwick {

namespace {

constexpr int columns = 3;
constexpr int gap = 8;

} // namespace

StyleGrid::StyleGrid(const QList<Item>& items, QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    // Keeps the tiles together at the top centre when the widget is larger than the grid, instead
    // of spreading the columns apart.
    grid->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Three columns whatever the count: two tiles stand in the first two.
    for (int column = 0; column < columns; ++column)
        grid->setColumnMinimumWidth(column, PreviewTile::tileSize.width());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        auto* tile = new PreviewTile(item.image, item.title, item.isSelected, this);
        // The action is copied because the items list is local to the factory and gone by the time
        // of a click. The check matters: calling an empty std::function throws.
        connect(tile, &QAbstractButton::clicked, this, [action = item.action] {
            if (action)
                action();
        });
        // Fills row by row: index 4 gives row 1, column 1, the middle of the second row.
        grid->addWidget(tile, int(i / columns), int(i % columns));
        m_tiles.append(tile);
    }
}

// The choices and their order come from ToolStyle and depend on the tool. If the selection is not
// among them, no tile is marked.
StyleGrid* StyleGrid::lineStyles(StylePreview& previews, EditorTool tool, const RGBA& color, LineStyle selection,
                                 const std::function<void(LineStyle)>& pick, QWidget* parent)
{
    QList<Item> items;
    for (const LineStyle style : ToolStyle::lineStyleChoices(tool))
        items.append({previews.line(style, tool, color), title(style), style == selection, [pick, style] { pick(style); }});
    return new StyleGrid(items, parent);
}

StyleGrid* StyleGrid::pointerStyles(StylePreview& previews, const RGBA& color, PointerKind selection,
                                    const std::function<void(PointerKind)>& pick, QWidget* parent)
{
    QList<Item> items;
    // This list sets the order on screen; a new pointer kind must be added here as well as in
    // title to be offered.
    for (const PointerKind kind : {PointerKind::arrow, PointerKind::line, PointerKind::tail})
        items.append({previews.pointer(kind, color), title(kind), kind == selection, [pick, kind] { pick(kind); }});
    return new StyleGrid(items, parent);
}

StyleGrid* StyleGrid::textStyles(StylePreview& previews, const RGBA& color, TextStyle selection,
                                 const std::function<void(TextStyle)>& pick, QWidget* parent)
{
    QList<Item> items;
    for (const TextStyle style : textStyleOrder())
        items.append({previews.text(style, color), title(style), style == selection, [pick, style] { pick(style); }});
    return new StyleGrid(items, parent);
}

const QList<TextStyle>& StyleGrid::textStyleOrder()
{
    // With three columns this makes two full rows: background, pill and light above, framed,
    // outlined and plain below. A style left out could not be picked from the grid.
    static const QList<TextStyle> order{TextStyle::background, TextStyle::pill,     TextStyle::light,
                                        TextStyle::framed,     TextStyle::outlined, TextStyle::plain};
    return order;
}

// The text serves as both tooltip and accessible name of the tile. Leaving out a default case lets
// a compiler warn when an enumerator has no title; a value outside the enum gives an empty string.
QString StyleGrid::title(LineStyle style)
{
    switch (style) {
    case LineStyle::solid:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Classic"));
    case LineStyle::pencil:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pencil"));
    case LineStyle::dashed:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Dashed"));
    }
    return {};
}

QString StyleGrid::title(PointerKind kind)
{
    switch (kind) {
    case PointerKind::arrow:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Arrow"));
    case PointerKind::line:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Line with dot"));
    case PointerKind::tail:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Stretched tail"));
    }
    return {};
}

QString StyleGrid::title(TextStyle style)
{
    switch (style) {
    case TextStyle::background:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "On a plate"));
    case TextStyle::pill:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pill"));
    case TextStyle::light:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Light plate"));
    case TextStyle::framed:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "In a frame"));
    case TextStyle::outlined:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "With outline"));
    case TextStyle::plain:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Plain text"));
    }
    return {};
}

} // namespace tarnwick
