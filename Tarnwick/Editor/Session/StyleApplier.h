#pragma once

#include "Tarnwick/Editor/Session/ToolStyle.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

namespace tarnwick {

// Between the look of a mark and a tool's style. Scales are pixels of the picture per point.
class StyleApplier {
public:
    StyleApplier() = delete;

    // The style the mark shows; what a mark of its kind does not carry comes from `base`.
    static ToolStyle style(const Annotation& mark, const ToolStyle& base, double scale);
    // The mark restyled: each kind takes the fields it carries, keeping its place, geometry,
    // text, number and pointer tip. A spotlight is not changed.
    static Annotation apply(const ToolStyle& target, const Annotation& mark, double scale);
};

} // namespace tarnwick
