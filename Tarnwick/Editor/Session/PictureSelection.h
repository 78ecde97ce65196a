#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <QUuid>

#include <variant>

namespace tarnwick {

// What is selected in picture mode: a drawn-out area not yet lifted (picture pixels, not
// necessarily whole or inside the picture: the commands normalise it), or one pixel edit.
struct PictureSelection {
    struct Area {
        Rect rect;
        friend bool operator==(const Area&, const Area&) = default;
    };
    struct Edit {
        QUuid id;
        friend bool operator==(const Edit&, const Edit&) = default;
    };

    std::variant<Area, Edit> value;

    static PictureSelection area(const Rect& rect) { return {Area{rect}}; }
    static PictureSelection edit(const QUuid& id) { return {Edit{id}}; }
    const Area* asArea() const { return std::get_if<Area>(&value); }
    const Edit* asEdit() const { return std::get_if<Edit>(&value); }

    friend bool operator==(const PictureSelection&, const PictureSelection&) = default;
};

} // namespace tarnwick
