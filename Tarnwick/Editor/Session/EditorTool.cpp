/*
 * Answers questions about the annotation tools from constant tables: their titles, keys and icons,
 * and which tool a given mark belongs to. The tables are indexed by case position, so their rows
 * have to follow the order of the tools and of the shape variant. A typed key takes the reverse
 * path, with forKey() trying the tools in order until one has that key. Nothing here keeps state
 * between calls.
 */
#include "Tarnwick/Editor/Session/EditorTool.h"

#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <variant>

namespace tarnwick::editorTools {

namespace {

struct ToolFacts {
    const char* title;
    char key;
    const char* symbol;
};

// One row per tool, in the order of EditorTool: a row out of place would give a tool its
// neighbor's title, key and icon. The titles are just marked for translation here, as the table is
// built at compile time.
constexpr std::array<ToolFacts, 14> facts{{
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Select"), 'v', "cursorarrow"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Arrow"), 'a', "arrow.up.right"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Line"), 'l', "line.diagonal"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Rectangle"), 'r', "rectangle"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Filled Rectangle"), 'f', "rectangle.fill"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Ellipse"), 'e', "circle"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Text"), 't', "textformat"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pencil"), 'd', "scribble"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Highlighter"), 'm', "highlighter"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Counter"), 'c', "1.circle"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Hide"), 'p', "eye.slash"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Spotlight"), 'h', "flashlight.on.fill"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Magnifier"), 'z', "plus.magnifyingglass"},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Crop"), 'k', "crop"},
}};

const ToolFacts& factsOf(EditorTool tool)
{
    return facts[caseIndex(tool)];
}

} // namespace

QString title(EditorTool tool)
{
    // The lookup happens on each call, so the title follows the translators installed at that
    // moment.
    return editorText(factsOf(tool).title);
}

QChar key(EditorTool tool)
{
    return QLatin1Char(factsOf(tool).key);
}

QString symbol(EditorTool tool)
{
    return QString::fromLatin1(factsOf(tool).symbol);
}

bool hasStyle(EditorTool tool)
{
    return tool != EditorTool::select && tool != EditorTool::spotlight && tool != EditorTool::crop;
}

EditorTool owning(const Annotation& mark)
{
    // Rows follow the alternatives of Shape::Variant, whose count sets the array's length. An
    // added shape without a row would compile and come out as select, the tool with value 0.
    static constexpr std::array<EditorTool, std::variant_size_v<Shape::Variant>> byCase{
        EditorTool::arrow,   EditorTool::line,   EditorTool::rectangle, EditorTool::ellipse,
        EditorTool::pencil,  EditorTool::highlighter, EditorTool::text, EditorTool::counter,
        EditorTool::redact,  EditorTool::spotlight,   EditorTool::magnifier,
    };
    // Filled and outlined rectangles share one shape case, so the table alone cannot tell them
    // apart and this test has to come first.
    if (const auto* rectangle = mark.shape.as<Shape::Rectangle>(); rectangle && rectangle->filled)
        return EditorTool::filledRectangle;
    return byCase[mark.shape.caseIndex()];
}

std::optional<EditorTool> forKey(QStringView key)
{
    if (key.size() != 1)
        return std::nullopt;
    for (const EditorTool tool : allCases<EditorTool>()) {
        // The qualified name is needed because the parameter `key` hides the function.
        if (editorTools::key(tool) == key.front())
            return tool;
    }
    return std::nullopt;
}

} // namespace tarnwick::editorTools
