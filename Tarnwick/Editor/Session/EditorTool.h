#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarnwick {

struct Annotation;

// The tools of annotation mode. The raw values are stored: the member names of
// "editorToolStyles" and the value of "editorLastTool".
enum class EditorTool {
    select,
    arrow,
    line,
    rectangle,
    filledRectangle,
    ellipse,
    text,
    pencil,
    highlighter,
    counter,
    redact,
    spotlight,
    magnifier,
    crop
};

template <>
struct EnumTraits<EditorTool> {
    static constexpr std::array cases{
        std::pair{EditorTool::select, std::string_view("select")},
        std::pair{EditorTool::arrow, std::string_view("arrow")},
        std::pair{EditorTool::line, std::string_view("line")},
        std::pair{EditorTool::rectangle, std::string_view("rectangle")},
        std::pair{EditorTool::filledRectangle, std::string_view("filledRectangle")},
        std::pair{EditorTool::ellipse, std::string_view("ellipse")},
        std::pair{EditorTool::text, std::string_view("text")},
        std::pair{EditorTool::pencil, std::string_view("pencil")},
        std::pair{EditorTool::highlighter, std::string_view("highlighter")},
        std::pair{EditorTool::counter, std::string_view("counter")},
        std::pair{EditorTool::redact, std::string_view("redact")},
        std::pair{EditorTool::spotlight, std::string_view("spotlight")},
        std::pair{EditorTool::magnifier, std::string_view("magnifier")},
        std::pair{EditorTool::crop, std::string_view("crop")},
    };
};

namespace editorTools {

// Translated; the redact tool is "Hide".
QString title(EditorTool tool);
// The one-key shortcut, lower case; no two tools share one.
QChar key(EditorTool tool);
// The name of the tool's symbol icon.
QString symbol(EditorTool tool);
// Every tool but select, spotlight and crop draws in a style of its own.
bool hasStyle(EditorTool tool);
inline bool usesColor(EditorTool tool) { return hasStyle(tool); }
// The tool that makes marks of that shape (a filled rectangle: filledRectangle).
EditorTool owning(const Annotation& mark);
// The tool whose key is exactly that one character; an upper-case letter matches none.
std::optional<EditorTool> forKey(QStringView key);

} // namespace editorTools

} // namespace tarnwick
