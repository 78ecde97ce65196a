// The eraser, the eyedropper and text painted into the picture.
#include "Tarnwick/Editor/Session/EditorSession.h"

#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/EditorModel/Rendering/PixelSampling.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// Both ranges are in points as the user sets them, before any scaling to picture pixels.
constexpr double minEraser = 2;
constexpr double maxEraser = 200;
constexpr double minTextPoints = 6;
constexpr double maxTextPoints = 200;

// A stored text whose scale is not a positive number would divide its size by nothing.
double usableScale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

} // namespace

double EditorSession::eraserSize() const
{
    return m_styleStore.eraserSize();
}

void EditorSession::setEraserSize(double points)
{
    // std::clamp would let NaN through to the store, so it is dropped here, while an infinite size
    // ends at one of the limits. The revision goes up in either case.
    if (!std::isnan(points))
        m_styleStore.setEraserSize(std::clamp(points, minEraser, maxEraser));
    bumpRevision();
}

PixelEdit EditorSession::newBrush(Point at)
{
    // Points become whole picture pixels: 10 points at scale 2 give a width of 20. Without a
    // chosen fill color, the edge color of a square three widths wide (60 here) around the point
    // is used, and white if that finds none.
    const double width = std::round(eraserSize() * m_scale);
    RGBA color = rgba::white;
    if (m_fillColor)
        color = *m_fillColor;
    else if (const auto around = PixelSampling::edgeColor(picture(), Rect::centeredAt(at, {3 * width, 3 * width})))
        color = *around;
    return {QUuid::createUuid(), PixelEdit::Brush{{at}, width, color}};
}

PixelEdit EditorSession::newPixelText(Point at) const
{
    // The scale is kept beside the multiplied size so that pictureTextStyle() can divide it out
    // again: 13 points at scale 2 are stored as 26 with scale 2. Below 1 the scale counts as 1, so
    // at 0.5 the size stays 13.
    const double scale = std::max(m_scale, 1.0);
    const PictureTextStyle& style = m_styleStore.pictureText();
    return {QUuid::createUuid(),
            PixelText(at, QString(), style.pointSize * scale, scale, style.weight, style.color, style.alignment)};
}

void EditorSession::pickColor(Point at)
{
    // Without a sample the method ends before the tool switch, so the eyedropper stays active and
    // still remembers where to return.
    const auto sampled = PixelSampling::color(picture(), at);
    if (!sampled)
        return;
    const RGBA color = sampled->withAlpha(1);
    // A selected text takes the color whichever tool was active before; with none selected, coming
    // from the text tool sets the color for the next text.
    if (selectedPixelText() || m_pictureToolBeforeEyedropper == PictureTool::text) {
        PictureTextStyle style = pictureTextStyle();
        style.color = color;
        setPictureTextStyle(style);
    } else {
        setFillColor(color);
    }
    const PictureTool back = m_pictureToolBeforeEyedropper.value_or(PictureTool::select);
    m_pictureToolBeforeEyedropper.reset();
    setPictureTool(back);
}

PictureTextStyle EditorSession::pictureTextStyle() const
{
    const auto selected = selectedPixelText();
    if (!selected)
        return m_styleStore.pictureText();
    const PixelText& text = selected->text;
    return {text.fontSize / usableScale(text.scale), text.weight, text.color, text.alignment};
}

void EditorSession::setPictureTextStyle(PictureTextStyle style)
{
    if (std::isnan(style.pointSize))
        return;
    style.pointSize = std::clamp(style.pointSize, minTextPoints, maxTextPoints);
    // The style is stored even when a text is selected, so the next new text starts with the same
    // look.
    m_styleStore.setPictureText(style);
    const auto selected = selectedPixelText();
    if (!selected) {
        bumpRevision();
        return;
    }
    // The text moves to the session's current scale, so size and scale are replaced together to
    // keep their quotient equal to the chosen points.
    const double scale = std::max(m_scale, 1.0);
    PixelText text = selected->text;
    text.fontSize = style.pointSize * scale;
    text.scale = scale;
    text.weight = style.weight;
    text.color = style.color;
    text.alignment = style.alignment;
    AnnotationDocument copy = m_document;
    replace(PixelEdit{selected->id, text}, copy);
    if (m_editingTextID == selected->id) {
        // The typing in place makes its own step when it ends.
        setDocument(std::move(copy));
        bumpRevision();
        return;
    }
    previewSettling(std::move(copy));
}

} // namespace tarnwick
