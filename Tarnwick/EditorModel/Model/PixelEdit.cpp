/*
 * Stores, reads, measures, moves and hashes single changes to the picture. The order of the
 * variant's cases ties the parts together: the variant index selects the stored name when writing,
 * and the position of the name found when reading selects the reader. Writing builds the inner
 * object first and returns an error if a number in it is not finite. Reading takes the id, then
 * the case, stops at the first unreadable value, and passes one list down that collects the names
 * of clamped fields for a single warning. Text edits leave their fields to PixelText, which has
 * its own checks and warning.
 */
#include "Tarnwick/EditorModel/Model/PixelEdit.h"

#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/DrawableRange.h"
#include "Tarnwick/EditorModel/Model/ModelJson.h"
#include "Tarnwick/EditorModel/Model/ModelLog.h"
#include "Tarnwick/EditorModel/Model/ProjectText.h"

#include <array>
#include <cmath>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

// The order must follow the alternatives of PixelEdit::Kind, because the variant index is used as
// the position here. Too many names fail to compile, but a swapped or missing one would not.
constexpr std::array<QLatin1StringView, std::variant_size_v<PixelEdit::Kind>> caseNames{
    L("fill"), L("piece"), L("image"), L("text"), L("brush"),
};

// A text edit holds one nested value instead of named fields, stored as {"text": {"_0": {...}}}.
const L unlabelled("_0");

// The inner object of a case; nothing when a number in it is not finite.
ModelResult<QJsonObject> payload(const PixelEdit::Kind& kind)
{
    ModelJson::Writer out;
    // Colours turn themselves into JSON without passing through `out`, so their finiteness needs a
    // flag of its own.
    bool colorsFinite = true;
    const auto color = [&colorsFinite](const RGBA& c) {
        colorsFinite = colorsFinite && isFinite(c);
        return c.toJson();
    };
    auto object = std::visit(
        Overloaded{
            [&](const PixelEdit::Fill& f) -> ModelResult<QJsonObject> {
                return QJsonObject{{L("rect"), out.rect(f.rect)}, {L("color"), color(f.color)}};
            },
            [&](const PixelEdit::Piece& p) -> ModelResult<QJsonObject> {
                QJsonObject o{{L("source"), out.rect(p.source)}, {L("origin"), out.point(p.origin)}};
                // The key is left out for a copied part, and piece() reads its absence the same
                // way.
                if (p.cutFill)
                    o.insert(L("cutFill"), color(*p.cutFill));
                return o;
            },
            [&](const PixelEdit::Image& i) -> ModelResult<QJsonObject> {
                return QJsonObject{{L("png"), QString::fromLatin1(ProjectText::toBase64(i.png))}, {L("rect"), out.rect(i.rect)}};
            },
            [&](const PixelText& t) -> ModelResult<QJsonObject> {
                // The macro returns from this lambda, not from payload(). The spelled-out return
                // type is what lets both the error and the object be returned.
                TARNWICK_TRY(text, t.toJson());
                return QJsonObject{{unlabelled, text}};
            },
            [&](const PixelEdit::Brush& b) -> ModelResult<QJsonObject> {
                return QJsonObject{{L("points"), out.points(b.points)},
                                   {L("width"), out.number(b.width)},
                                   {L("color"), color(b.color)}};
            },
        },
        kind);
    // The flags mean something only once the visit has run. An error from the text case is passed
    // on unchanged.
    if (object && (!out.allFinite() || !colorsFinite))
        return ModelJson::notFinite(L("The pixel edit"));
    return object;
}

ModelResult<PixelEdit::Kind> fill(const QJsonObject& o, QStringList& clamped)
{
    TARNWICK_TRY(rect, ModelJson::rect(o, L("rect")));
    TARNWICK_TRY(color, RGBA::fromJson(o.value(L("color"))));
    return PixelEdit::Kind(PixelEdit::Fill{DrawableRange::rect(rect, L("rect"), clamped), color});
}

ModelResult<PixelEdit::Kind> piece(const QJsonObject& o, QStringList& clamped)
{
    TARNWICK_TRY(source, ModelJson::rect(o, L("source")));
    TARNWICK_TRY(origin, ModelJson::point(o, L("origin")));
    PixelEdit::Piece read{DrawableRange::rect(source, L("source"), clamped),
                          DrawableRange::point(origin, L("origin"), clamped), std::nullopt};
    const QJsonValue cutFill = o.value(L("cutFill"));
    // Absent and null both mean no cut fill. Any other value must be a readable colour, or the
    // whole edit fails rather than turning a move into a copy.
    if (!cutFill.isUndefined() && !cutFill.isNull()) {
        TARNWICK_TRY(color, RGBA::fromJson(cutFill));
        read.cutFill = color;
    }
    return PixelEdit::Kind(read);
}

ModelResult<PixelEdit::Kind> image(const QJsonObject& o, QStringList& clamped)
{
    TARNWICK_TRY(text, ModelJson::string(o, L("png")));
    auto decoded = ProjectText::fromBase64(text.toLatin1());
    if (!decoded)
        return ModelJson::missing(L("png"), L("Base64 text"));
    TARNWICK_TRY(rect, ModelJson::rect(o, L("rect")));
    return PixelEdit::Kind(PixelEdit::Image{std::move(*decoded), DrawableRange::rect(rect, L("rect"), clamped)});
}

// The list is left untouched, so PixelEdit::fromJson() adds no second warning. A missing "_0"
// arrives as an undefined value, which PixelText::fromJson() refuses as not an object.
ModelResult<PixelEdit::Kind> text(const QJsonObject& o, QStringList&)
{
    // The pixel text clamps and logs its own values.
    TARNWICK_TRY(read, PixelText::fromJson(o.value(unlabelled)));
    return PixelEdit::Kind(std::move(read));
}

ModelResult<PixelEdit::Kind> brush(const QJsonObject& o, QStringList& clamped)
{
    TARNWICK_TRY(points, ModelJson::points(o, L("points")));
    TARNWICK_TRY(width, ModelJson::number(o, L("width")));
    TARNWICK_TRY(color, RGBA::fromJson(o.value(L("color"))));
    // `points` is this function's own list, so it is clamped in place and then moved out. The
    // width has the smaller limit: 25,000 becomes 10,000, while a coordinate of 25,000 stays.
    for (Point& p : points)
        p = DrawableRange::point(p, L("points"), clamped);
    return PixelEdit::Kind(PixelEdit::Brush{std::move(points), DrawableRange::size(width, L("width"), clamped), color});
}

using CaseReader = ModelResult<PixelEdit::Kind> (*)(const QJsonObject&, QStringList&);
// Must keep the order of caseNames. The readers share one signature, so the compiler would accept
// a swapped pair.
constexpr std::array<CaseReader, caseNames.size()> caseReaders{fill, piece, image, text, brush};

ModelResult<PixelEdit::Kind> readKind(const QJsonValue& value, QStringList& clamped)
{
    if (!value.isObject())
        return ModelJson::missing(L("kind"), L("an object"));
    TARNWICK_TRY(found, ModelJson::oneCase(value.toObject(), caseNames));
    // With {"image": {...}} the name is found at index 2, which picks image().
    return caseReaders[found.index](found.inner, clamped);
}

} // namespace

QLatin1StringView PixelEdit::caseName() const
{
    return caseNames[kind.index()];
}

Rect PixelEdit::bounds() const
{
    return std::visit(Overloaded{
                          [](const Fill& f) { return f.rect; },
                          [](const Piece& p) { return Rect(p.origin, p.source.size()); },
                          [](const Image& i) { return i.rect; },
                          [](const PixelText& t) { return t.bounds(); },
                          [](const Brush& b) {
                              // For points 10, 10 and 30, 20 with width 4 the union spans 10 to 30
                              // across and 10 to 20 down; growing it by 2 gives 8 to 32 and 8 to
                              // 22, which takes in the stroke's thickness.
                              Rect area = rects::null();
                              for (const Point& p : b.points)
                                  area = rects::united(area, rects::at(p));
                              return rects::grown(area, b.width / 2);
                          },
                      },
                      kind);
}

PixelEdit PixelEdit::translated(double dx, double dy) const
{
    // Visiting the copy leaves this edit unchanged. Qt's containers share their data until written
    // to, so an image's PNG bytes are not duplicated here; a brush's points are, once the loop
    // below changes them.
    PixelEdit moved = *this;
    std::visit(Overloaded{
                   [&](Fill& f) { f.rect = f.rect.offsetBy(dx, dy); },
                   [&](Piece& p) { p.origin = p.origin + Point{dx, dy}; },
                   [&](Image& i) { i.rect = i.rect.offsetBy(dx, dy); },
                   [&](PixelText& t) { t.origin = t.origin + Point{dx, dy}; },
                   [&](Brush& b) {
                       for (Point& p : b.points)
                           p = p + Point{dx, dy};
                   },
               },
               moved.kind);
    return moved;
}

ModelResult<QJsonObject> PixelEdit::toJson() const
{
    TARNWICK_TRY(inner, payload(kind));
    return QJsonObject{
        {L("id"), ModelJson::uuidText(id)},
        {L("kind"), QJsonObject{{caseName(), inner}}},
    };
}

ModelResult<PixelEdit> PixelEdit::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("A pixel edit is not an object")};
    const QJsonObject object = value.toObject();
    // The id is read before the kind because the warning below names the edit by it.
    TARNWICK_TRY(id, ModelJson::uuid(object, L("id")));
    QStringList clamped;
    TARNWICK_TRY(kind, readKind(object.value(L("kind")), clamped));
    if (!clamped.isEmpty())
        qCWarning(editorModelLog, "Pixel edit %s held values beyond the drawable range (%s); they were clamped",
                  qPrintable(ModelJson::uuidText(id)), qPrintable(clamped.join(L(", "))));
    return PixelEdit{id, std::move(kind)};
}

size_t qHash(const PixelEdit& edit, size_t seed)
{
    seed = qHash(edit.id, seed);
    // Mixing in the index sets apart cases that hold similar values. The `::` is needed because an
    // integer gives argument-dependent lookup nothing to search, and the qHash functions of this
    // namespace hide Qt's.
    seed = ::qHash(edit.kind.index(), seed);
    return std::visit(Overloaded{
                          [&](const PixelEdit::Fill& f) { return qHash(f.color, qHash(f.rect, seed)); },
                          [&](const PixelEdit::Piece& p) {
                              return hashOptional(p.cutFill, qHash(p.origin, qHash(p.source, seed)));
                          },
                          [&](const PixelEdit::Image& i) { return qHash(i.rect, ::qHash(i.png, seed)); },
                          [&](const PixelText& t) { return qHash(t, seed); },
                          [&](const PixelEdit::Brush& b) {
                              // Each point's hash seeds the next, so the order of the points
                              // counts, as it does for equality.
                              for (const Point& p : b.points)
                                  seed = qHash(p, seed);
                              return qHash(b.color, hashCoordinate(b.width, ::qHash(b.points.size(), seed)));
                          },
                      },
                      edit.kind);
}

} // namespace tarnwick
