#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"
#include "Tarnwick/EditorModel/Model/PixelEdit.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

class QImage;

namespace tarnwick {

// Every edit of one picture: its size, an optional crop, the marks drawn over it and the
// pixel edits made to it. The editor's model: it keeps whole copies for undo and compares
// them to notice changes. Its JSON is a capture's edit data ("document.json") and the
// "document" of a project file. Pixels of the full, uncropped picture; the crop moves
// nothing. Nothing keeps ids unique or the crop inside the picture: lookups take the first
// match in list order.
struct AnnotationDocument {
    Size imageSize;
    // Absent when the picture is not cropped.
    std::optional<Rect> crop;
    // In drawing order: a later mark is drawn over an earlier one.
    QList<Annotation> annotations;
    // In the order in which they are applied.
    QList<PixelEdit> pixelEdits;
    // Pixels of the picture per point. Not part of the edit data: a new or read document has
    // 2 until the editor sets the capture's own; it takes part in equality all the same.
    double pointScale = 2;

    AnnotationDocument() = default;
    explicit AnnotationDocument(Size imageSize, std::optional<Rect> crop = std::nullopt,
                                QList<Annotation> annotations = {});

    // A mark, a crop or a pixel edit.
    bool isEdited() const;
    std::optional<Annotation> annotation(const QUuid& id) const;
    std::optional<PixelEdit> pixelEdit(const QUuid& id) const;

    // (0, 0, imageSize).
    Rect fullRect() const;
    // The crop within the picture (the null rectangle when they do not overlap), else fullRect.
    Rect pictureRect() const;
    // The farthest, in pixels, the canvas reaches beyond the picture; marks beyond are cut off.
    static constexpr double maxOverflow = 2000;

    // The room, in pixels, left beyond the outermost ink on a side that marks pass: 12 points.
    double overflowMargin() const;
    // What is shown and exported: pictureRect, grown on each side where a mark (other than
    // redactions and spotlights) paints beyond it, to overflowMargin past the outermost ink in
    // whole pixels, but never farther than maxOverflow beyond the picture nor to more pixels
    // than a decoded picture may have (ImageDecoder::maxPixelCount). Ink within the picture
    // never grows it, however much room a mark keeps around it for picking.
    Rect canvasRect() const;
    // The largest counter number plus 1; 1 without counters.
    qint64 nextCounterNumber() const;
    // Whether imageSize is exactly the image's size in pixels.
    bool fits(const QImage& image) const;

    void add(Annotation mark);
    // In place of the first mark with the same id; nothing when there is none.
    void replace(const Annotation& mark);
    // Marks only; pixel edits are not touched.
    void remove(const QSet<QUuid>& ids);
    // Copies of the marks in the set, moved by offset in x and in y, with new ids, appended in
    // list order; answers their ids.
    QList<QUuid> duplicate(const QSet<QUuid>& ids, double offset);
    // With keepingPointers, each moved mark keeps its pointer tip where it was.
    void translate(const QSet<QUuid>& ids, double dx, double dy, bool keepingPointers);

    // The edit data: compact UTF-8 JSON. Fails when a number is not finite.
    ModelResult<QByteArray> projectData() const;
    ModelResult<QJsonObject> toJson() const;
    // Marks and pixel edits that cannot be read are left out; pointScale is 2.
    static ModelResult<AnnotationDocument> fromProjectData(const QByteArray& data);
    static ModelResult<AnnotationDocument> fromJson(const QJsonValue& value);
    // How many marks and pixel edits of the edit data cannot be read; 0 when the lists
    // themselves cannot be read.
    static qsizetype unreadableMarks(const QByteArray& data);

    friend bool operator==(const AnnotationDocument&, const AnnotationDocument&) = default;

private:
    Rect bounded(const Rect& grown) const;
};

size_t qHash(const AnnotationDocument& document, size_t seed = 0);

} // namespace tarnwick
