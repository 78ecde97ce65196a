/*
 * Holds the edits of one picture, works out the canvas they need and converts them to and from
 * JSON. The canvas starts from the cropped picture, is widened by the ink of the marks and is then
 * limited by bounded(). Reading goes from bytes to a top object, then to the size, the crop and
 * the two lists; a bad size, crop or list fails the whole document, while a bad list element is
 * only dropped and counted. Changes to marks work on the list in place and find them by id.
 */
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/OptionalHash.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/ModelJson.h"
#include "Tarnwick/EditorModel/Model/SkippingInvalid.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

// Points of room beyond marks that pass the picture, so that their shadows are not cut.
constexpr double marginPoints = 12;

// The marks that make the canvas grow: redactions and spotlights act on the picture only.
bool growsCanvas(const Annotation& mark)
{
    return !mark.shape.is<Shape::Redact>() && !mark.shape.is<Shape::Spotlight>();
}

// Rounds the edges outward, not the size, so that nothing inside is cut. For 0.9 to 2.1 the result
// starts at 0 and is 3 wide; rounding the width 1.2 up to 2 would end at 2 and lose the last 0.1.
Rect wholePixels(double left, double top, double right, double bottom)
{
    const double x = std::floor(left);
    const double y = std::floor(top);
    return {x, y, std::ceil(right) - x, std::ceil(bottom) - y};
}

// "annotations" required, "pixelEdits" optional; each element read on its own.
struct MarkLists {
    QList<Annotation> annotations;
    QList<PixelEdit> pixelEdits;
    qsizetype unreadable = 0;
};

ModelResult<MarkLists> readLists(const QJsonObject& object)
{
    const QJsonValue annotations = object.value(L("annotations"));
    if (!annotations.isArray())
        return ModelJson::missing(L("annotations"), L("an array"));
    const QJsonValue pixelEdits = object.value(L("pixelEdits"));
    // A missing or null list means no pixel edits, as toJson() leaves the key out when there are
    // none. Any other kind of value fails the read.
    const bool noEdits = pixelEdits.isUndefined() || pixelEdits.isNull();
    if (!noEdits && !pixelEdits.isArray())
        return ModelJson::missing(L("pixelEdits"), L("an array"));
    MarkLists lists;
    lists.annotations = SkippingInvalid<Annotation>::readList(annotations.toArray(), &lists.unreadable);
    // Both reads share one counter, so unreadable covers marks and pixel edits together.
    if (!noEdits)
        lists.pixelEdits = SkippingInvalid<PixelEdit>::readList(pixelEdits.toArray(), &lists.unreadable);
    return lists;
}

ModelResult<QJsonObject> topObject(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return ModelError{QStringLiteral("The edit data are not JSON: %1 at offset %2")
                              .arg(error.errorString())
                              .arg(error.offset)};
    if (!json.isObject())
        return ModelError{QStringLiteral("The edit data are not a JSON object")};
    return json.object();
}

} // namespace

AnnotationDocument::AnnotationDocument(Size imageSize, std::optional<Rect> crop, QList<Annotation> annotations)
    : imageSize(imageSize),
      crop(crop),
      annotations(std::move(annotations))
{ }

bool AnnotationDocument::isEdited() const
{
    return !annotations.isEmpty() || crop.has_value() || !pixelEdits.isEmpty();
}

std::optional<Annotation> AnnotationDocument::annotation(const QUuid& id) const
{
    // The caller gets a copy; a change to it reaches the document only through replace().
    const auto found = std::find_if(annotations.cbegin(), annotations.cend(), [&id](const Annotation& a) { return a.id == id; });
    return found == annotations.cend() ? std::nullopt : std::optional(*found);
}

std::optional<PixelEdit> AnnotationDocument::pixelEdit(const QUuid& id) const
{
    const auto found = std::find_if(pixelEdits.cbegin(), pixelEdits.cend(), [&id](const PixelEdit& e) { return e.id == id; });
    return found == pixelEdits.cend() ? std::nullopt : std::optional(*found);
}

Rect AnnotationDocument::fullRect() const
{
    return {0, 0, imageSize.width, imageSize.height};
}

Rect AnnotationDocument::pictureRect() const
{
    if (!crop)
        return fullRect();
    return crop->intersection(fullRect()).value_or(rects::null());
}

double AnnotationDocument::overflowMargin() const
{
    // The margin grows with the scale but does not shrink below 12 pixels: a scale of 2 gives 24,
    // a scale of 0.5 still gives 12.
    return pointScale > 1 ? marginPoints * pointScale : marginPoints;
}

// Joins the drawn bounds of the marks that may grow the canvas and compares them with the picture.
// With a 100 by 80 picture at scale 2 and ink reaching x = 130.5 but no other edge, the right side
// becomes 130.5 + 24 = 154.5, rounded to 155, and the canvas is 155 by 80.
Rect AnnotationDocument::canvasRect() const
{
    const Rect picture = pictureRect();
    Rect ink = rects::null();
    for (const Annotation& mark : annotations) {
        if (growsCanvas(mark))
            ink = rects::united(ink, AnnotationGeometry::drawnBounds(mark));
    }
    // Also the way out when there are only redactions and spotlights, since the loop skipped them.
    if (rects::isNull(ink))
        return picture;
    const double m = overflowMargin();
    // A crop wholly outside the picture leaves nothing of it: the marks alone make the canvas.
    if (rects::isNull(picture))
        return bounded(wholePixels(ink.minX() - m, ink.minY() - m, ink.maxX() + m, ink.maxY() + m));
    // Antialiasing may spill a pixel over the edges: the picture stays as it is for that.
    if (ink.minX() >= picture.minX() - 1 && ink.minY() >= picture.minY() - 1 && ink.maxX() <= picture.maxX() + 1
        && ink.maxY() <= picture.maxY() + 1)
        return picture;
    // Once one side has passed the one-pixel tolerance, the others are compared without it: ink
    // half a pixel over the left edge then gets the full margin there too.
    const bool left = ink.minX() < picture.minX();
    const bool top = ink.minY() < picture.minY();
    const bool right = ink.maxX() > picture.maxX();
    const bool bottom = ink.maxY() > picture.maxY();
    // Sides that do not grow are rounded outward as well, so a crop starting at 10.4 gives a
    // canvas starting at 10.
    return bounded(wholePixels(left ? ink.minX() - m : picture.minX(), top ? ink.minY() - m : picture.minY(),
                               right ? ink.maxX() + m : picture.maxX(), bottom ? ink.maxY() + m : picture.maxY()));
}

// Stored marks may lie at any distance: the canvas stops maxOverflow beyond the picture (the
// whole picture when the crop leaves nothing of it), and never takes more pixels than a
// picture may have; past that the marks are cut at the picture's edge.
Rect AnnotationDocument::bounded(const Rect& grown) const
{
    const Rect picture = pictureRect();
    const Rect anchor = rects::isNull(picture) ? fullRect() : picture;
    // For a picture from 0 to 100 the canvas may reach from -2000 to 2100; ink at 5000 is cut
    // there.
    const Rect limit = wholePixels(anchor.minX() - maxOverflow, anchor.minY() - maxOverflow,
                                   anchor.maxX() + maxOverflow, anchor.maxY() + maxOverflow);
    const Rect canvas = grown.intersection(limit).value_or(rects::null());
    // Too many pixels gives up the growth altogether instead of trying a smaller one.
    if (rects::isNull(canvas) || canvas.width * canvas.height > double(ImageDecoder::maxPixelCount))
        return picture;
    return canvas;
}

qint64 AnnotationDocument::nextCounterNumber() const
{
    // Optional instead of starting at 0, so that negative numbers count properly: with -5 and -3
    // the next is -2, not 1.
    std::optional<qint64> largest;
    for (const Annotation& mark : annotations) {
        if (const auto* counter = mark.shape.as<Shape::Counter>())
            largest = std::max(largest.value_or(counter->number), counter->number);
    }
    // A stored number at the very top has no successor; the new counter then repeats it.
    if (!largest)
        return 1;
    // Adding 1 to the largest qint64 would be signed overflow, which is undefined.
    return *largest == std::numeric_limits<qint64>::max() ? *largest : *largest + 1;
}

bool AnnotationDocument::fits(const QImage& image) const
{
    return imageSize.width == double(image.width()) && imageSize.height == double(image.height());
}

void AnnotationDocument::add(Annotation mark)
{
    annotations.append(std::move(mark));
}

void AnnotationDocument::replace(const Annotation& mark)
{
    // Overwriting in place keeps the mark's position in the drawing order.
    const auto found = std::find_if(annotations.begin(), annotations.end(), [&mark](const Annotation& a) { return a.id == mark.id; });
    if (found != annotations.end())
        *found = mark;
}

void AnnotationDocument::remove(const QSet<QUuid>& ids)
{
    // Removes each mark whose id is in the set, even several with the same id, whereas replace()
    // touches only the first.
    annotations.removeIf([&ids](const Annotation& a) { return ids.contains(a.id); });
}

QList<QUuid> AnnotationDocument::duplicate(const QSet<QUuid>& ids, double offset)
{
    // Copies are collected apart because appending to annotations inside the loop could invalidate
    // its iterators. Duplicating A and C of A, B, C gives A, B, C, A', C'.
    QList<Annotation> copies;
    for (const Annotation& mark : std::as_const(annotations)) {
        if (!ids.contains(mark.id))
            continue;
        Annotation copy = AnnotationGeometry::transformed(mark, QTransform::fromTranslate(offset, offset), 1);
        // The copy still carries the original's id up to here; lookups by id would find the
        // original first.
        copy.id = QUuid::createUuid();
        copies.append(std::move(copy));
    }
    QList<QUuid> newIds;
    for (Annotation& copy : copies) {
        newIds.append(copy.id);
        annotations.append(std::move(copy));
    }
    return newIds;
}

void AnnotationDocument::translate(const QSet<QUuid>& ids, double dx, double dy, bool keepingPointers)
{
    for (Annotation& mark : annotations) {
        if (!ids.contains(mark.id))
            continue;
        // Taken before the mark is overwritten below, and put back whole, tip and kind.
        const std::optional<Pointer> pointer = mark.pointer;
        mark = AnnotationGeometry::transformed(mark, QTransform::fromTranslate(dx, dy), 1);
        if (keepingPointers)
            mark.pointer = pointer;
    }
}

ModelResult<QJsonObject> AnnotationDocument::toJson() const
{
    ModelJson::Writer out;
    QJsonArray marks;
    for (const Annotation& mark : annotations) {
        TARNWICK_TRY(json, mark.toJson());
        marks.append(json);
    }
    // The size is stored in the form of a point, width as x and height as y; fromJson() reads it
    // back the same way.
    QJsonObject object{{L("imageSize"), out.point({imageSize.width, imageSize.height})}, {L("annotations"), marks}};
    if (crop)
        object.insert(L("crop"), out.rect(*crop));
    if (!pixelEdits.isEmpty()) {
        QJsonArray edits;
        for (const PixelEdit& edit : pixelEdits) {
            TARNWICK_TRY(json, edit.toJson());
            edits.append(json);
        }
        object.insert(L("pixelEdits"), edits);
    }
    // Covers only the numbers written through this out, the size and the crop. Marks and pixel
    // edits check their own and have already returned their errors above.
    if (!out.allFinite())
        return ModelJson::notFinite(L("The document"));
    return object;
}

ModelResult<QByteArray> AnnotationDocument::projectData() const
{
    TARNWICK_TRY(object, toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ModelResult<AnnotationDocument> AnnotationDocument::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("The edit data are not a JSON object")};
    const QJsonObject object = value.toObject();
    TARNWICK_TRY(size, ModelJson::point(object, L("imageSize")));
    AnnotationDocument document(Size{size.x, size.y});
    // Missing or null means uncropped. A crop that is present but unreadable fails the document
    // and is not dropped like a bad mark.
    if (const QJsonValue crop = object.value(L("crop")); !crop.isUndefined() && !crop.isNull()) {
        TARNWICK_TRY(rect, ModelJson::rect(object, L("crop")));
        document.crop = rect;
    }
    TARNWICK_TRY(lists, readLists(object));
    // The count of unreadable elements is let go here; unreadableMarks() parses the data again to
    // get it.
    document.annotations = std::move(lists.annotations);
    document.pixelEdits = std::move(lists.pixelEdits);
    return document;
}

ModelResult<AnnotationDocument> AnnotationDocument::fromProjectData(const QByteArray& data)
{
    TARNWICK_TRY(object, topObject(data));
    return fromJson(object);
}

qsizetype AnnotationDocument::unreadableMarks(const QByteArray& data)
{
    const auto object = topObject(data);
    if (!object)
        return 0;
    // The size and crop are not looked at, so a count can come back even for data that
    // fromProjectData() refuses.
    const auto lists = readLists(object.value());
    return lists ? lists->unreadable : 0;
}

size_t qHash(const AnnotationDocument& document, size_t seed)
{
    seed = qHash(document.imageSize, seed);
    seed = hashOptional(document.crop, seed);
    for (const Annotation& mark : document.annotations)
        seed = qHash(mark, seed);
    // The sizes mark where each list ends, as an empty list would otherwise leave no trace in the
    // hash. The leading :: is needed because the qHash overloads in this namespace hide the global
    // ones for integers.
    seed = ::qHash(document.annotations.size(), seed);
    for (const PixelEdit& edit : document.pixelEdits)
        seed = qHash(edit, seed);
    seed = ::qHash(document.pixelEdits.size(), seed);
    // Equality compares pointScale, so it is hashed too, although the JSON leaves it out.
    return hashCoordinate(document.pointScale, seed);
}

} // namespace tarnwick
