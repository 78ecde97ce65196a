/*
 * Builds the outline of ellipses and unfilled rectangles, either as a plain path to be stroked or,
 * in the `pencil` line style, as a ring of ink to be filled. shape() makes the choice and fetches
 * the ring through the path cache, with makeRing() as the maker. Both functions test for the same
 * two shapes and have to keep doing so.
 */
#include "Tarnwick/EditorModel/Geometry/OutlinePaths.h"

#include "Tarnwick/EditorModel/Geometry/PencilPaths.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Geometry/ShapePaths.h"

#include <memory>

namespace tarnwick {

std::optional<VectorPath> OutlinePaths::makeRing(const Annotation& mark)
{
    // Seeding from the id lets a rebuilt ring use the same random sequence as the one before.
    SeededRandom random(mark.id);
    const double w = mark.lineWidth;
    std::vector<PencilPaths::Sample> samples;
    if (const auto* ellipse = mark.shape.as<Shape::Ellipse>())
        samples = PencilPaths::ellipseLine(ellipse->rect, w, random);
    else if (const auto* box = mark.shape.as<Shape::Rectangle>(); box && !box->filled)
        samples = PencilPaths::rectangleLine(box->rect, w, random);
    else
        return std::nullopt;
    return PencilPaths::closedInk(samples, w, random);
}

std::optional<OutlineShape> OutlinePaths::shape(const Annotation& mark)
{
    const auto* ellipse = mark.shape.as<Shape::Ellipse>();
    const auto* box = mark.shape.as<Shape::Rectangle>();
    if (!ellipse && !(box && !box->filled))
        return std::nullopt;
    if (mark.lineStyle == LineStyle::pencil) {
        // When no ring comes back, control falls through to the plain path, which is then stroked
        // solid because the style is not `dashed`.
        if (auto ring = PathCache::path(mark, [&mark] { return makeRing(mark); }))
            return OutlineShape{std::move(ring), Qt::WindingFill, false};
    }
    VectorPath path;
    if (ellipse)
        path.addEllipse(ellipse->rect);
    else
        path.addRoundedRect(box->rect, ShapePaths::cornerRadius(mark.lineWidth));
    return OutlineShape{std::make_shared<const VectorPath>(std::move(path)), std::nullopt,
                        mark.lineStyle == LineStyle::dashed};
}

} // namespace tarnwick
