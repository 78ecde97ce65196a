#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"
#include "Tarnwick/EditorModel/Model/RedactMode.h"
#include "Tarnwick/EditorModel/Model/TextStyle.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tarnwick {

// What kind of mark an annotation is and where it lies: pixels of the full picture, origin
// at its top-left corner, y down. Rectangles are kept as given (a negative size is not
// corrected) and compare by the area they cover.
class Shape {
public:
    // When `control` is set the shaft is the quadratic curve through it, else a straight line.
    struct Arrow {
        Point from;
        Point to;
        std::optional<Point> control;
        friend bool operator==(const Arrow&, const Arrow&) = default;
    };
    struct Line {
        Point from;
        Point to;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Rectangle {
        Rect rect;
        bool filled = false;
        friend bool operator==(const Rectangle&, const Rectangle&) = default;
    };
    // The ellipse inscribed in the rectangle.
    struct Ellipse {
        Rect rect;
        friend bool operator==(const Ellipse&, const Ellipse&) = default;
    };
    struct Pencil {
        QList<Point> points;
        friend bool operator==(const Pencil&, const Pencil&) = default;
    };
    struct Highlighter {
        QList<Point> points;
        friend bool operator==(const Highlighter&, const Highlighter&) = default;
    };
    // `origin` is the top-left corner of the label's box; the font size is in pixels.
    struct Text {
        Point origin;
        QString string;
        double fontSize = 0;
        TextStyle style = TextStyle::background;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Counter {
        Point center;
        qint64 number = 0;
        friend bool operator==(const Counter&, const Counter&) = default;
    };
    struct Redact {
        Rect rect;
        RedactMode mode = RedactMode::pixelate;
        friend bool operator==(const Redact&, const Redact&) = default;
    };
    struct Spotlight {
        Rect rect;
        friend bool operator==(const Spotlight&, const Spotlight&) = default;
    };
    // `source` is the part of the picture enlarged into `lens`.
    struct Magnifier {
        Rect source;
        Rect lens;
        friend bool operator==(const Magnifier&, const Magnifier&) = default;
    };

    // In declaration order; the index is the case index.
    using Variant = std::variant<Arrow, Line, Rectangle, Ellipse, Pencil, Highlighter, Text, Counter, Redact,
                                 Spotlight, Magnifier>;

    Shape() = default;
    template <typename Case>
        requires std::is_constructible_v<Variant, Case>
    Shape(Case payload) : m_value(std::move(payload))
    {
    }

    template <typename Case>
    bool is() const
    {
        return std::holds_alternative<Case>(m_value);
    }
    template <typename Case>
    const Case* as() const
    {
        return std::get_if<Case>(&m_value);
    }
    template <typename Case>
    Case* as()
    {
        return std::get_if<Case>(&m_value);
    }
    const Variant& value() const { return m_value; }
    Variant& value() { return m_value; }
    std::size_t caseIndex() const { return m_value.index(); }
    // "arrow", "line", ... "magnifier": the key of the stored form.
    QLatin1StringView caseName() const;

    // An object with exactly one key, the case name, holding the payload; fails when a number
    // is not finite.
    ModelResult<QJsonObject> toJson() const;
    // Exactly one of the eleven case names must be present; other keys are ignored. Values
    // beyond the drawable range are clamped (DrawableRange); the fields are added to
    // `clamped`, or logged when it is null.
    static ModelResult<Shape> fromJson(const QJsonValue& value, QStringList* clamped = nullptr);

    friend bool operator==(const Shape&, const Shape&) = default;

private:
    Variant m_value;
};

size_t qHash(const Shape& shape, size_t seed = 0);

} // namespace tarnwick
