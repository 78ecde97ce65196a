#pragma once

#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/Editor/Session/SizeLevel.h"
#include "Tarnwick/EditorModel/Model/LineStyle.h"
#include "Tarnwick/EditorModel/Model/PointerKind.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"
#include "Tarnwick/EditorModel/Model/RedactMode.h"
#include "Tarnwick/EditorModel/Model/StrokeSmoothing.h"
#include "Tarnwick/EditorModel/Model/TextStyle.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace tarnwick {

// The look a tool draws new marks with.
struct ToolStyle {
    RGBA color = rgba::red;
    SizeLevel size = SizeLevel::medium;
    TextStyle textStyle = TextStyle::background;
    RedactMode redactMode = RedactMode::pixelate;
    LineStyle lineStyle = LineStyle::solid;
    PointerKind pointerStyle = PointerKind::arrow;
    StrokeSmoothing smoothing = StrokeSmoothing::normal;

    static ToolStyle initial(EditorTool tool);
    // The line styles the tool offers, in the order the style grid shows them.
    static QList<LineStyle> lineStyleChoices(EditorTool tool);

    // This style with the fields in which `to` differs from `from` taken from `to`.
    ToolStyle adopting(const ToolStyle& from, const ToolStyle& to) const;

    // All seven keys.
    QJsonObject toJson() const;
    // Every key is read on its own, with a fallback when missing or unreadable; only a value
    // that is not an object is unreadable. A missing "lineStyle" is looked for under the
    // older "arrowStyle" and "outlineStyle".
    static std::optional<ToolStyle> fromJson(const QJsonValue& value);

    friend bool operator==(const ToolStyle&, const ToolStyle&) = default;
};

size_t qHash(const ToolStyle& style, size_t seed = 0);

} // namespace tarnwick
