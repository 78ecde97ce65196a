/*
 * Supplies the starting style and line style choices of each tool, merges style edits, and turns
 * styles into JSON and back. Reading goes field by field, so one bad entry costs only that field.
 * A new field must be added by hand to the merge, both JSON directions and the hash, while the
 * defaulted equality picks it up by itself.
 */
#include "Tarnwick/Editor/Session/ToolStyle.h"

#include <QHashFunctions>

namespace tarnwick {

namespace {

QString L(const char* key)
{
    return QString::fromLatin1(key);
}

// An absent key yields an undefined JSON value, so missing and unreadable entries take the same
// path to the fallback.
template <typename E>
E readOr(const QJsonObject& object, const char* key, E fallback)
{
    return readStyle<E>(object.value(L(key))).value_or(fallback);
}

LineStyle readLineStyle(const QJsonObject& object)
{
    if (const auto style = readStyle<LineStyle>(object.value(L("lineStyle"))))
        return *style;
    // Only the word "dashed" decides here; with any other "arrowStyle" the answer comes from
    // "outlineStyle", and failing that it is solid.
    if (object.value(L("arrowStyle")).toString() == QLatin1StringView("dashed"))
        return LineStyle::dashed;
    return readStyle<LineStyle>(object.value(L("outlineStyle"))).value_or(LineStyle::solid);
}

} // namespace

ToolStyle ToolStyle::initial(EditorTool tool)
{
    ToolStyle style;
    // Tools not listed keep the member defaults: red, medium, solid and so on.
    switch (tool) {
    case EditorTool::arrow:
    case EditorTool::line:
    case EditorTool::rectangle:
        style.size = SizeLevel::large;
        break;
    case EditorTool::text:
    case EditorTool::counter:
        style.pointerStyle = PointerKind::tail;
        break;
    case EditorTool::pencil:
        style.smoothing = StrokeSmoothing::none;
        break;
    case EditorTool::highlighter:
        style.color = rgba::yellow;
        style.size = SizeLevel::large;
        break;
    case EditorTool::redact:
        style.color = rgba::black;
        break;
    default:
        break;
    }
    return style;
}

QList<LineStyle> ToolStyle::lineStyleChoices(EditorTool tool)
{
    switch (tool) {
    case EditorTool::arrow:
    case EditorTool::line:
    case EditorTool::rectangle:
    case EditorTool::ellipse:
    case EditorTool::pencil:
        return {LineStyle::solid, LineStyle::pencil, LineStyle::dashed};
    case EditorTool::filledRectangle:
    case EditorTool::text:
    case EditorTool::counter:
        return {LineStyle::solid, LineStyle::pencil};
    default:
        return {};
    }
}

// Carries one edit over to a style that may differ elsewhere. If `from` is red and medium, `to` is
// red and large, and this style is blue and small, the result is blue and large.
ToolStyle ToolStyle::adopting(const ToolStyle& from, const ToolStyle& to) const
{
    ToolStyle result = *this;
    auto take = [](auto& field, const auto& before, const auto& after) {
        if (before != after)
            field = after;
    };
    take(result.color, from.color, to.color);
    take(result.size, from.size, to.size);
    take(result.textStyle, from.textStyle, to.textStyle);
    take(result.redactMode, from.redactMode, to.redactMode);
    take(result.lineStyle, from.lineStyle, to.lineStyle);
    take(result.pointerStyle, from.pointerStyle, to.pointerStyle);
    take(result.smoothing, from.smoothing, to.smoothing);
    return result;
}

QJsonObject ToolStyle::toJson() const
{
    return {
        {L("color"), color.toJson()},
        {L("size"), int(size)},
        {L("textStyle"), styleJson(textStyle)},
        {L("redactMode"), styleJson(redactMode)},
        {L("lineStyle"), styleJson(lineStyle)},
        {L("pointerStyle"), styleJson(pointerStyle)},
        {L("smoothing"), styleJson(smoothing)},
    };
}

std::optional<ToolStyle> ToolStyle::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ToolStyle style;
    if (const auto color = RGBA::fromJson(object.value(L("color"))))
        style.color = *color;
    // The fallbacks repeat the member defaults, since the tool is not known here. A stored arrow
    // style without a size thus reads as medium, although initial() gives the arrow large.
    style.size = sizeLevels::fromJson(object.value(L("size"))).value_or(SizeLevel::medium);
    style.textStyle = readOr(object, "textStyle", TextStyle::background);
    style.redactMode = readOr(object, "redactMode", RedactMode::pixelate);
    style.lineStyle = readLineStyle(object);
    style.pointerStyle = readOr(object, "pointerStyle", PointerKind::arrow);
    style.smoothing = readOr(object, "smoothing", StrokeSmoothing::normal);
    return style;
}

// Covers the same seven fields as the equality, so equal styles hash alike, as QHash requires.
size_t qHash(const ToolStyle& style, size_t seed)
{
    return qHashMulti(seed, style.color, int(style.size), style.textStyle, style.redactMode, style.lineStyle,
                      style.pointerStyle, style.smoothing);
}

} // namespace tarnwick
