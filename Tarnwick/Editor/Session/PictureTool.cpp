/*
 * Looks up the titles and keys of the picture tools in one table indexed by case position, and
 * finds the tool for a typed key by searching that table.
 */
#include "Tarnwick/Editor/Session/PictureTool.h"

#include "Tarnwick/Editor/Session/EditorText.h"

namespace tarnwick::pictureTools {

namespace {

struct ToolFacts {
    const char* title;
    char key;
};

// Rows follow the order of PictureTool. Keys must differ within this table, since forKey() returns
// the first match.
constexpr std::array<ToolFacts, 4> facts{{
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Select Area"), 'm'},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Eraser"), 'e'},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Text"), 't'},
    {QT_TRANSLATE_NOOP("Tarnwick_Editor", "Eyedropper"), 'i'},
}};

} // namespace

QString title(PictureTool tool)
{
    return editorText(facts[caseIndex(tool)].title);
}

QChar key(PictureTool tool)
{
    return QLatin1Char(facts[caseIndex(tool)].key);
}

std::optional<PictureTool> forKey(QStringView key)
{
    if (key.size() != 1)
        return std::nullopt;
    for (const PictureTool tool : allCases<PictureTool>()) {
        if (pictureTools::key(tool) == key.front())
            return tool;
    }
    return std::nullopt;
}

} // namespace tarnwick::pictureTools
