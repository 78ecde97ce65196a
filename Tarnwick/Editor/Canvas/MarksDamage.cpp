/*
 * Compares two versions of a document and answers with one rectangle that covers what changed, or
 * gives up and asks for everything. Marks are paired by id, and those added, removed or altered
 * each widen the rectangle by their reach.
 */
#include "Tarnwick/Editor/Canvas/MarksDamage.h"

#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tarnwick {

namespace {

bool reachesBeyondItself(const Annotation& mark, const AnnotationDocument& document)
{
    if (mark.shape.is<Shape::Spotlight>())
        return true;
    if (!mark.shape.is<Shape::Redact>())
        return false;
    // The document asked is the one the mark stands in: the earlier one for its old form, the
    // later one for its new form.
    return std::any_of(document.annotations.cbegin(), document.annotations.cend(),
                       [](const Annotation& each) { return each.shape.is<Shape::Magnifier>(); });
}

} // namespace

MarksDamage MarksDamage::between(const AnnotationDocument& before, const AnnotationDocument& after)
{
    const MarksDamage everything{Kind::everything, {}};
    if (before.imageSize != after.imageSize || before.crop != after.crop || before.pixelEdits != after.pixelEdits)
        return everything;
    QHash<QUuid, qsizetype> earlier;
    for (qsizetype i = 0; i < before.annotations.size(); ++i)
        earlier.insert(before.annotations[i].id, i);
    // Marks that share an id cannot be told apart.
    if (earlier.size() != before.annotations.size())
        return everything;

    MarksDamage damage;
    // Returns false when the caller must fall back to everything. The first reach replaces the
    // empty area rather than joining it, which would stretch the result to the origin. Later ones
    // are united: (10, 10, 20, 20) with (50, 0, 10, 10) gives (10, 0, 50, 30).
    auto add = [&](const Annotation& mark, const AnnotationDocument& in) {
        if (reachesBeyondItself(mark, in))
            return false;
        const Rect reach = AnnotationRenderer::reach(mark).standardized();
        if (damage.kind == Kind::nothing) {
            damage = {Kind::area, reach};
            return true;
        }
        const double left = std::min(damage.area.minX(), reach.minX());
        const double top = std::min(damage.area.minY(), reach.minY());
        const double right = std::max(damage.area.maxX(), reach.maxX());
        const double bottom = std::max(damage.area.maxY(), reach.maxY());
        damage.area = Rect(left, top, right - left, bottom - top);
        return true;
    };
    qsizetype lastIndex = -1;
    QSet<QUuid> seen;
    for (const Annotation& mark : after.annotations) {
        const auto found = earlier.constFind(mark.id);
        if (found == earlier.cend()) {
            if (!add(mark, after))
                return everything;
            continue;
        }
        // A mark that changed places in the drawing order changes what covers what.
        if (*found < lastIndex)
            return everything;
        lastIndex = *found;
        seen.insert(mark.id);
        const Annotation& old = before.annotations[*found];
        // Both forms count: the old one must be wiped where the mark no longer is.
        if (old != mark && (!add(old, before) || !add(mark, after)))
            return everything;
    }
    for (const Annotation& old : before.annotations) {
        if (!seen.contains(old.id) && !add(old, before))
            return everything;
    }
    return damage;
}

} // namespace tarnwick
