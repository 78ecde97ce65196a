/*
 * Converts between a mark, measured in pixels of the picture, and a tool style, which holds size
 * levels. Reading starts from a fallback style and overwrites what the mark shows; restyling
 * starts from a copy of the mark and overwrites what its kind takes. No state is kept between
 * calls. Reading divides by the scale and restyling multiplies by it, so both need the same scale,
 * above zero, to agree.
 */
#include "Tarnwick/Editor/Session/StyleApplier.h"

#include "Tarnwick/Core/Overloaded.h"

namespace tarnwick {

namespace {

bool drawsLines(const Shape& shape)
{
    return !shape.is<Shape::Redact>() && !shape.is<Shape::Spotlight>() && !shape.is<Shape::Magnifier>();
}

} // namespace

ToolStyle StyleApplier::style(const Annotation& mark, const ToolStyle& base, double scale)
{
    ToolStyle style = base;
    style.color = mark.color;
    // Text is measured by its font, other shapes by line width. A redaction uses neither, so its
    // size stays that of `base`. At scale 2, a font of 48 pixels is matched as 24 points.
    if (const auto* text = mark.shape.as<Shape::Text>()) {
        style.size = sizeLevels::nearestFontSize(text->fontSize / scale);
        style.textStyle = text->style;
    } else if (!mark.shape.is<Shape::Redact>()) {
        style.size = sizeLevels::nearestLineWidth(mark.lineWidth / scale);
    }
    if (const auto* redact = mark.shape.as<Shape::Redact>())
        style.redactMode = redact->mode;
    // An unset line style reads as solid, not as the line style of `base`.
    if (drawsLines(mark.shape))
        style.lineStyle = mark.lineStyle.value_or(LineStyle::solid);
    if (mark.canPoint() && mark.pointer)
        style.pointerStyle = mark.pointer->kind;
    if (mark.shape.is<Shape::Pencil>() || mark.shape.is<Shape::Highlighter>())
        style.smoothing = mark.smoothing.value_or(StrokeSmoothing::normal);
    return style;
}

Annotation StyleApplier::apply(const ToolStyle& target, const Annotation& mark, double scale)
{
    // Returns before the colour is set, so a restyled spotlight still equals the original.
    if (mark.shape.is<Shape::Spotlight>())
        return mark;
    Annotation result = mark;
    result.color = target.color;
    const double width = sizeLevels::lineWidth(target.size) * scale;
    // The visitor has no catch-all, so a new kind of shape needs its own case before this
    // compiles.
    std::visit(Overloaded{
                   [&](Shape::Arrow&) { result.lineWidth = width, result.lineStyle = target.lineStyle; },
                   [&](Shape::Line&) { result.lineWidth = width, result.lineStyle = target.lineStyle; },
                   [&](Shape::Ellipse&) { result.lineWidth = width, result.lineStyle = target.lineStyle; },
                   [&](Shape::Rectangle& rectangle) {
                       result.lineWidth = width;
                       // A filled rectangle has no outline to dash.
                       result.lineStyle = rectangle.filled && target.lineStyle == LineStyle::dashed
                           ? LineStyle::solid
                           : target.lineStyle;
                   },
                   [&](Shape::Pencil&) {
                       result.lineWidth = width;
                       result.smoothing = target.smoothing;
                       result.lineStyle = target.lineStyle;
                   },
                   [&](Shape::Highlighter&) { result.lineWidth = width, result.smoothing = target.smoothing; },
                   [&](Shape::Text& text) {
                       // Text takes the size through its font and keeps its line width.
                       text.fontSize = sizeLevels::fontSize(target.size) * scale;
                       text.style = target.textStyle;
                       result.lineStyle = target.lineStyle;
                   },
                   [&](Shape::Counter&) { result.lineWidth = width, result.lineStyle = target.lineStyle; },
                   [&](Shape::Redact& redact) { redact.mode = target.redactMode; },
                   [&](Shape::Spotlight&) {},
                   [&](Shape::Magnifier&) { result.lineWidth = width; },
               },
               result.shape.value());
    // A mark without a pointer does not gain one here.
    if (result.canPoint() && result.pointer)
        result.pointer->kind = target.pointerStyle;
    return result;
}

} // namespace tarnwick
