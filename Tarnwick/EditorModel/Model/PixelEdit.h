#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"
#include "Tarnwick/EditorModel/Model/PixelText.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <optional>
#include <variant>

namespace tarnwick {

// A change to the picture itself, as opposed to a mark drawn over it. A document keeps its
// pixel edits in order, each applied to the picture as the edits before it left it; each
// stays a value of its own so the editor can select, move or remove it later. Pixels of the
// full picture, origin at its top-left corner, y down.
struct PixelEdit {
    // The rectangle painted in the colour.
    struct Fill {
        Rect rect;
        RGBA color;
        friend bool operator==(const Fill&, const Fill&) = default;
    };
    // The pixels of `source` placed with their top-left corner at `origin`. With a cut fill
    // the source area is painted with it first (the part is moved), else it stays (copied).
    struct Piece {
        Rect source;
        Point origin;
        std::optional<RGBA> cutFill;
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    // A complete PNG file, drawn scaled into `rect`.
    struct Image {
        QByteArray png;
        Rect rect;
        friend bool operator==(const Image&, const Image&) = default;
    };
    // A freehand stroke through the points in order.
    struct Brush {
        QList<Point> points;
        double width = 0;
        RGBA color;
        friend bool operator==(const Brush&, const Brush&) = default;
    };

    // In declaration order: fill, piece, image, text, brush.
    using Kind = std::variant<Fill, Piece, Image, PixelText, Brush>;

    QUuid id;
    Kind kind;

    // "fill", "piece", "image", "text" or "brush": the key of the stored form.
    QLatin1StringView caseName() const;

    // The area the edit covers: a piece's placed part (not the hole it leaves), a brush's
    // points grown by half its width (null without points).
    Rect bounds() const;
    // The same edit (same id) moved; a piece's source stays where it was.
    PixelEdit translated(double dx, double dy) const;

    // {"id", "kind": {<case>: {...}}}; fails when a number is not finite.
    ModelResult<QJsonObject> toJson() const;
    // Strict: any unreadable value makes the whole edit unreadable. Values beyond the drawable
    // range are clamped and logged, as for marks.
    static ModelResult<PixelEdit> fromJson(const QJsonValue& value);

    friend bool operator==(const PixelEdit&, const PixelEdit&) = default;
};

size_t qHash(const PixelEdit& edit, size_t seed = 0);

} // namespace tarnwick
