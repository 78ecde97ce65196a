/*
 * Writes a shape as a JSON object with a single key, the name of its case, whose value holds that
 * case's fields, and reads it back. Writing visits the variant in payload; reading finds the case
 * by name in readShape and calls its reader from a table. What fromJson has read then goes through
 * DrawableRange before the caller gets it. The names, the readers and the alternatives of
 * Shape::Variant are tied by position alone, so all three must keep the same order.
 */
#include "Tarnwick/EditorModel/Model/Shape.h"

#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Model/DrawableRange.h"
#include "Tarnwick/EditorModel/Model/ModelJson.h"
#include "Tarnwick/EditorModel/Model/ModelLog.h"

#include <array>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

// Indexed by the variant's index. One name too many does not compile, but one too few leaves an
// empty name at the end, so a new alternative needs its name added here by hand.
constexpr std::array<QLatin1StringView, std::variant_size_v<Shape::Variant>> caseNames{
    L("arrow"), L("line"), L("rectangle"), L("ellipse"), L("pencil"), L("highlighter"),
    L("text"), L("counter"), L("redact"), L("spotlight"), L("magnifier"),
};

// The key for a field written without a name of its own: a filled rectangle becomes {"rectangle":
// {"_0": its rect, "filled": true}}.
const L unlabelled("_0");

// Returns an object even when a number is not finite; the writer keeps track of that, so the
// caller must ask it before using the result.
QJsonObject payload(const Shape::Variant& value, ModelJson::Writer& out)
{
    return std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) {
                QJsonObject o{{L("from"), out.point(a.from)}, {L("to"), out.point(a.to)}};
                // Left out when there is no control point, which the arrow reader takes as none.
                if (a.control)
                    o.insert(L("control"), out.point(*a.control));
                return o;
            },
            [&](const Shape::Line& l) { return QJsonObject{{L("from"), out.point(l.from)}, {L("to"), out.point(l.to)}}; },
            [&](const Shape::Rectangle& r) {
                return QJsonObject{{unlabelled, out.rect(r.rect)}, {L("filled"), r.filled}};
            },
            [&](const Shape::Ellipse& e) { return QJsonObject{{unlabelled, out.rect(e.rect)}}; },
            [&](const Shape::Pencil& p) { return QJsonObject{{unlabelled, out.points(p.points)}}; },
            [&](const Shape::Highlighter& h) { return QJsonObject{{unlabelled, out.points(h.points)}}; },
            [&](const Shape::Text& t) {
                return QJsonObject{
                    {L("origin"), out.point(t.origin)},
                    {L("string"), t.string},
                    {L("fontSize"), out.number(t.fontSize)},
                    {L("style"), styleJson(t.style)},
                };
            },
            [&](const Shape::Counter& c) {
                return QJsonObject{{L("center"), out.point(c.center)}, {L("number"), c.number}};
            },
            [&](const Shape::Redact& r) {
                return QJsonObject{{unlabelled, out.rect(r.rect)}, {L("mode"), styleJson(r.mode)}};
            },
            [&](const Shape::Spotlight& s) { return QJsonObject{{unlabelled, out.rect(s.rect)}}; },
            [&](const Shape::Magnifier& m) {
                return QJsonObject{{L("source"), out.rect(m.source)}, {L("lens"), out.rect(m.lens)}};
            },
        },
        value);
}

// E appears only in the result, so callers must name it, as in style<TextStyle>. When readStyle
// yields nothing, the error names the key.
template <typename E>
ModelResult<E> style(const QJsonObject& o, QLatin1StringView key)
{
    if (const auto read = readStyle<E>(o.value(key)))
        return *read;
    return ModelJson::missing(key, L("a string"));
}

ModelResult<Shape> arrow(const QJsonObject& o)
{
    TARNWICK_TRY(from, ModelJson::point(o, L("from")));
    TARNWICK_TRY(to, ModelJson::point(o, L("to")));
    // Looked at before it is read as a point, because a missing or null control is allowed. One
    // that is there but malformed fails the whole arrow.
    const QJsonValue control = o.value(L("control"));
    if (control.isUndefined() || control.isNull())
        return Shape(Shape::Arrow{from, to, std::nullopt});
    TARNWICK_TRY(c, ModelJson::point(o, L("control")));
    return Shape(Shape::Arrow{from, to, c});
}

ModelResult<Shape> line(const QJsonObject& o)
{
    TARNWICK_TRY(from, ModelJson::point(o, L("from")));
    TARNWICK_TRY(to, ModelJson::point(o, L("to")));
    return Shape(Shape::Line{from, to});
}

ModelResult<Shape> rectangle(const QJsonObject& o)
{
    TARNWICK_TRY(rect, ModelJson::rect(o, unlabelled));
    TARNWICK_TRY(filled, ModelJson::boolean(o, L("filled")));
    return Shape(Shape::Rectangle{rect, filled});
}

ModelResult<Shape> ellipse(const QJsonObject& o)
{
    TARNWICK_TRY(rect, ModelJson::rect(o, unlabelled));
    return Shape(Shape::Ellipse{rect});
}

ModelResult<Shape> pencil(const QJsonObject& o)
{
    TARNWICK_TRY(points, ModelJson::points(o, unlabelled));
    return Shape(Shape::Pencil{std::move(points)});
}

ModelResult<Shape> highlighter(const QJsonObject& o)
{
    TARNWICK_TRY(points, ModelJson::points(o, unlabelled));
    return Shape(Shape::Highlighter{std::move(points)});
}

ModelResult<Shape> text(const QJsonObject& o)
{
    TARNWICK_TRY(origin, ModelJson::point(o, L("origin")));
    TARNWICK_TRY(string, ModelJson::string(o, L("string")));
    TARNWICK_TRY(fontSize, ModelJson::number(o, L("fontSize")));
    // Named textStyle because a local called style would hide the function template called on this
    // very line.
    TARNWICK_TRY(textStyle, style<TextStyle>(o, L("style")));
    return Shape(Shape::Text{origin, std::move(string), fontSize, textStyle});
}

ModelResult<Shape> counter(const QJsonObject& o)
{
    TARNWICK_TRY(center, ModelJson::point(o, L("center")));
    TARNWICK_TRY(number, ModelJson::integer(o, L("number")));
    return Shape(Shape::Counter{center, number});
}

ModelResult<Shape> redact(const QJsonObject& o)
{
    TARNWICK_TRY(rect, ModelJson::rect(o, unlabelled));
    TARNWICK_TRY(mode, style<RedactMode>(o, L("mode")));
    return Shape(Shape::Redact{rect, mode});
}

ModelResult<Shape> spotlight(const QJsonObject& o)
{
    TARNWICK_TRY(rect, ModelJson::rect(o, unlabelled));
    return Shape(Shape::Spotlight{rect});
}

ModelResult<Shape> magnifier(const QJsonObject& o)
{
    TARNWICK_TRY(source, ModelJson::rect(o, L("source")));
    TARNWICK_TRY(lens, ModelJson::rect(o, L("lens")));
    return Shape(Shape::Magnifier{source, lens});
}

using CaseReader = ModelResult<Shape> (*)(const QJsonObject&);
// Each reader stands at the index of its case name. An entry missing at the end would be a null
// pointer, which readShape would then call.
constexpr std::array<CaseReader, caseNames.size()> caseReaders{
    arrow, line, rectangle, ellipse, pencil, highlighter, text, counter, redact, spotlight, magnifier,
};

ModelResult<Shape> readShape(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("A shape is not an object")};
    // The index comes from a search of caseNames, and caseReaders has the same size, so it needs
    // no check of its own.
    TARNWICK_TRY(found, ModelJson::oneCase(value.toObject(), caseNames));
    return caseReaders[found.index](found.inner);
}

} // namespace

// The names are string literals and so end in a zero byte, which the %s of the warning in fromJson
// relies on.
QLatin1StringView Shape::caseName() const
{
    return caseNames[m_value.index()];
}

ModelResult<QJsonObject> Shape::toJson() const
{
    ModelJson::Writer out;
    QJsonObject inner = payload(m_value, out);
    // Must follow payload, which is what passes the shape's numbers to the writer.
    if (!out.allFinite())
        return ModelJson::notFinite(QLatin1StringView("The shape"));
    return QJsonObject{{caseName(), inner}};
}

// Values beyond the drawable range do not fail the read. They are clamped, and the changes are
// appended to the caller's list, or logged when clamped is null.
ModelResult<Shape> Shape::fromJson(const QJsonValue& value, QStringList* clamped)
{
    auto read = readShape(value);
    if (!read)
        return read;
    QStringList changed;
    // Fills changed as it clamps, so it has to run before the list is passed on or logged.
    Shape shape = DrawableRange::shape(std::move(read).value(), changed);
    if (clamped)
        clamped->append(changed);
    else if (!changed.isEmpty())
        qCWarning(editorModelLog, "A %s shape held values beyond the drawable range (%s); they were clamped",
                  shape.caseName().data(), qPrintable(changed.join(QLatin1StringView(", "))));
    return shape;
}

size_t qHash(const Shape& shape, size_t seed)
{
    // Starting from the case index keeps an ellipse and a spotlight with the same rect apart. The
    // leading :: is needed because the qHash functions of this namespace hide Qt's for plain
    // numbers.
    seed = ::qHash(shape.caseIndex(), seed);
    // Takes the points in order, each hash seeding the next, and the length last.
    const auto points = [](const QList<Point>& list, size_t s) {
        for (const Point& p : list)
            s = qHash(p, s);
        return ::qHash(list.size(), s);
    };
    // The nested calls run from the inside out, in the order of the fields. A field added to a
    // case belongs here too, or shapes that differ only in it will share a hash.
    return std::visit(
        Overloaded{
            [&](const Shape::Arrow& a) { return hashOptional(a.control, qHash(a.to, qHash(a.from, seed))); },
            [&](const Shape::Line& l) { return qHash(l.to, qHash(l.from, seed)); },
            [&](const Shape::Rectangle& r) { return ::qHash(r.filled, qHash(r.rect, seed)); },
            [&](const Shape::Ellipse& e) { return qHash(e.rect, seed); },
            [&](const Shape::Pencil& p) { return points(p.points, seed); },
            [&](const Shape::Highlighter& h) { return points(h.points, seed); },
            [&](const Shape::Text& t) {
                return qHash(t.style, hashCoordinate(t.fontSize, ::qHash(t.string, qHash(t.origin, seed))));
            },
            [&](const Shape::Counter& c) { return ::qHash(c.number, qHash(c.center, seed)); },
            [&](const Shape::Redact& r) { return qHash(r.mode, qHash(r.rect, seed)); },
            [&](const Shape::Spotlight& s) { return qHash(s.rect, seed); },
            [&](const Shape::Magnifier& m) { return qHash(m.lens, qHash(m.source, seed)); },
        },
        shape.value());
}

} // namespace tarnwick
