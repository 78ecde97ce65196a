#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <optional>

namespace tarnwick {

// Where the marks of a document look different after a change, in picture pixels: what a
// drag step must paint again. Everything when the change reaches beyond the changed marks
// (a spotlight dims the whole picture, a redaction shows through magnifiers, pixel edits and
// crops change what redactions and lenses show).
struct MarksDamage {
    enum class Kind { nothing, area, everything };
    Kind kind = Kind::nothing;
    Rect area;

    static MarksDamage between(const AnnotationDocument& before, const AnnotationDocument& after);
};

} // namespace tarnwick
