/*
 * Applies one change to a whole picture and the matching coordinate transform to the marks stored
 * with it. Both entry points hand a pixel function and a mapping to one shared routine. That
 * routine reads the edit data, draws redactions and pixel edits in, changes the pixels, and only
 * then builds the mapping from the old and new sizes. When the marks cannot follow, the picture is
 * still returned, with a flag in place of edit data.
 */
#include "Tarnwick/EditorModel/Rendering/PictureTransform.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QTransform>

#include <functional>

namespace tarnwick::PictureTransform {

namespace {

using PictureChange = std::function<std::optional<QImage>(const QImage&)>;
// From the old picture's size to the new one's.
using Mapping = std::function<QTransform(QSize from, QSize to)>;

// The whole picture (no crop) with the pixel edits and the redactions of the document drawn in.
std::optional<QImage> withEditsDrawnIn(const QImage& base, const AnnotationDocument& document,
                                       RedactionEffects::Options effects)
{
    QList<Annotation> redactions;
    for (const Annotation& mark : document.annotations) {
        if (mark.shape.is<Shape::Redact>())
            redactions.append(mark);
    }
    if (redactions.isEmpty() && document.pixelEdits.isEmpty())
        return base;
    // Only the redactions go in. The other marks follow as marks, and would show twice if they
    // were in the pixels too.
    AnnotationDocument drawn(document.imageSize, std::nullopt, redactions);
    drawn.pixelEdits = document.pixelEdits;
    drawn.pointScale = document.pointScale;
    return AnnotationRenderer(std::move(effects)).exportImage(drawn, base);
}

// The mark mapped with the picture. A label's origin is the top-left corner of its box, which a
// mirror moves to the other side.
Annotation following(const Annotation& mark, const QTransform& transform, double sizeFactor)
{
    Annotation moved = AnnotationGeometry::transformed(mark, transform, sizeFactor);
    if (auto* text = moved.shape.as<Shape::Text>()) {
        // The box is measured on the unmoved mark and then mapped. In a picture 100 wide, a box
        // from x 10 to 40 is mirrored to 90 and 60, and standardizing makes 60 the new origin.
        const Rect box = rects::mapped(AnnotationGeometry::labelBounds(mark), transform).standardized();
        text->origin = {box.x, box.y};
    }
    return moved;
}

// The pixel edits are not copied: they are already in the new picture and would be drawn a second
// time.
AnnotationDocument followingDocument(const AnnotationDocument& document, QSize size, const QTransform& transform,
                                     double sizeFactor)
{
    AnnotationDocument moved(Size{double(size.width()), double(size.height())});
    if (document.crop)
        moved.crop = rects::mapped(*document.crop, transform).standardized();
    for (const Annotation& mark : document.annotations)
        moved.annotations.append(following(mark, transform, sizeFactor));
    return moved;
}

std::optional<Result> transformed(const QImage& picture, const std::optional<QByteArray>& projectData,
                                  double pointScale, const PictureChange& change, const Mapping& mapping,
                                  double sizeFactor, RedactionEffects::Options effects)
{
    const QImage base = Bitmap::standardized(picture);
    ModelResult<AnnotationDocument> read = projectData ? AnnotationDocument::fromProjectData(*projectData)
                                                       : ModelResult<AnnotationDocument>(AnnotationDocument());
    // The order of the tests matters: the value may be read only once there are data and reading
    // them succeeded.
    if (!projectData || !read || !read.value().fits(base)) {
        // Data made for another picture were never drawn over this one: nothing to keep in.
        std::optional<QImage> changed = change(base);
        if (!changed)
            return std::nullopt;
        // The last flag separates data that had to be dropped (true) from a picture that never had
        // any (false).
        return Result{std::move(*changed), std::nullopt, false, projectData.has_value()};
    }
    AnnotationDocument document = std::move(read).value();
    document.pointScale = pointScale;
    const std::optional<QImage> drawnIn = withEditsDrawnIn(base, document, std::move(effects));
    // Without the redactions drawn in, the result would show what they hide, so the whole
    // operation ends here.
    if (!drawnIn)
        return std::nullopt;
    std::optional<QImage> changed = change(*drawnIn);
    if (!changed)
        return std::nullopt;
    Result result{std::move(*changed), std::nullopt, !document.pixelEdits.isEmpty(), false};
    // The document holds only the marks that could be read. Writing it out would lose the others
    // silently, so no edit data are returned.
    if (AnnotationDocument::unreadableMarks(*projectData) > 0) {
        result.editsLeftBehind = true;
        return result;
    }
    // Uses the size of the finished picture, so the marks fit the pixels that really came out.
    const QTransform transform = mapping(base.size(), result.picture.size());
    const ModelResult<QByteArray> bytes
        = followingDocument(document, result.picture.size(), transform, sizeFactor).projectData();
    if (bytes)
        result.projectData = bytes.value();
    else
        result.editsLeftBehind = true;
    return result;
}

} // namespace

std::optional<Result> mirrored(const QImage& picture, const std::optional<QByteArray>& projectData, double pointScale,
                               RedactionEffects::Options effects)
{
    // Maps x to width − x and leaves y alone: in a picture 100 wide, x 10 becomes 90.
    const auto mirror = [](QSize from, QSize) { return QTransform(-1, 0, 0, 1, from.width(), 0); };
    return transformed(picture, projectData, pointScale, ImageProcessing::flippedHorizontally, mirror, 1,
                       std::move(effects));
}

std::optional<Result> scaled(const QImage& picture, const std::optional<QByteArray>& projectData, double pointScale,
                             double factor, RedactionEffects::Options effects)
{
    const auto resample = [factor](const QImage& image) { return ImageProcessing::scale(image, factor); };
    // The ratio is taken for each axis from whole-pixel sizes, not from the factor. If a picture
    // 101 wide came out 51 wide at 0.5, x would be multiplied by 51/101. Line and text sizes still
    // use the factor itself.
    const auto stretch = [](QSize from, QSize to) {
        return QTransform::fromScale(double(to.width()) / from.width(), double(to.height()) / from.height());
    };
    return transformed(picture, projectData, pointScale, resample, stretch, factor, std::move(effects));
}

} // namespace tarnwick::PictureTransform
