/*
 * Checks the document that holds a picture's size, its crop, the marks on it and the pixel edits.
 * One group writes documents to JSON and reads them back, including damaged input. Another derives
 * the canvas: the cropped picture, widened where marks pass its edge, by a margin that follows
 * pointScale and up to a fixed limit. The rest covers editing by id, counter numbers, hit order,
 * equality and the match with an image. Expected rectangles are given as origin and size.
 */
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/tests/Model/RandomDocuments.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

namespace {

// Pads the number to twelve decimal digits in the last group, so ids are predictable and can be
// written out in JSON literals.
QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A mark that covers exactly its rectangle (a filled rectangle without a line).
Annotation block(int n, Rect rect)
{
    return {uuid(n), Shape::Rectangle{rect, true}, rgba::red, 0};
}

Annotation markOf(int n, Shape shape)
{
    return {uuid(n), std::move(shape), rgba::blue, 4};
}

// Input that is not a JSON object comes back as an empty object, so a lookup in it finds nothing.
QJsonObject parsed(const QByteArray& data)
{
    return QJsonDocument::fromJson(data).object();
}

QByteArray markJson(int n)
{
    return QJsonDocument(markOf(n, Shape::Line{{0, 0}, {double(n), double(n)}}).toJson().value()).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(AnnotationDocument, ANewDocumentStoresSizeAndAnEmptyList)
{
    const AnnotationDocument fresh(Size{1440, 900});
    EXPECT_FALSE(fresh.isEdited());
    EXPECT_EQ(fresh.pointScale, 2);
    const auto data = fresh.projectData();
    ASSERT_TRUE(data);
    // QJsonObject keeps its keys sorted, which makes the bytes comparable. A missing crop and an
    // empty list of pixel edits leave no key behind.
    EXPECT_EQ(data.value(), QByteArray(R"({"annotations":[],"imageSize":[1440,900]})"));
    const auto read = AnnotationDocument::fromProjectData(data.value());
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), fresh);
    // pointScale is not in the data; the 2 is the default of a newly read document.
    EXPECT_EQ(read->pointScale, 2);
}

TEST(AnnotationDocument, ACropAloneIsAnEdit)
{
    const AnnotationDocument cropped(Size{100, 80}, Rect{10, 10, 50, 50});
    EXPECT_TRUE(cropped.isEdited());
    // A rectangle is stored as two pairs, origin first and then size.
    EXPECT_EQ(parsed(cropped.projectData().value()).value(QStringLiteral("crop")).toArray(),
              (QJsonArray{QJsonArray{10, 10}, QJsonArray{50, 50}}));
    AnnotationDocument edited(Size{100, 80});
    edited.pixelEdits.append({uuid(1), PixelEdit::Fill{{0, 0, 1, 1}, {}}});
    EXPECT_TRUE(edited.isEdited());
}

TEST(AnnotationDocument, RandomDocumentsRoundTrip)
{
    // A fixed seed lets a failing document come up again in the next run.
    RandomDocuments documents(2026);
    for (int i = 0; i < 300; ++i) {
        const AnnotationDocument document = documents.next();
        const auto data = document.projectData();
        ASSERT_TRUE(data) << data.error().description.toStdString();
        EXPECT_EQ(AnnotationDocument::unreadableMarks(data.value()), 0);
        const auto read = AnnotationDocument::fromProjectData(data.value());
        ASSERT_TRUE(read) << read.error().description.toStdString();
        ASSERT_EQ(read.value(), document) << data->toStdString();
        EXPECT_EQ(qHash(read.value()), qHash(document));
        // Writing what was read must give the same bytes, so saving again does not alter a
        // project.
        EXPECT_EQ(read->projectData().value(), data.value());
        EXPECT_EQ(parsed(data.value()).contains(QStringLiteral("pixelEdits")), !document.pixelEdits.isEmpty());
    }
}

TEST(AnnotationDocument, UnreadableMarksAreLeftOutAndCounted)
{
    // The second mark has no id, and the first pixel edit has an unusable id and no kind. Their
    // neighbours must survive in order.
    const QByteArray data = "{\"imageSize\":[10,10],\"annotations\":[" + markJson(1)
                          + R"(,{"shape":{"line":{"from":[0,0],"to":[1,1]}},"color":{"red":1,"green":0,"blue":0,"alpha":1},"lineWidth":2},)"
                          + markJson(3) + R"(],"pixelEdits":[{"id":"nope"},{"id":"00000000-0000-4000-8000-000000000009","kind":{"fill":{"rect":[[0,0],[1,1]],"color":{"red":1,"green":0,"blue":0,"alpha":1}}}}]})";
    const auto read = AnnotationDocument::fromProjectData(data);
    ASSERT_TRUE(read) << read.error().description.toStdString();
    ASSERT_EQ(read->annotations.size(), 2);
    EXPECT_EQ(read->annotations[0].id, uuid(1));
    EXPECT_EQ(read->annotations[1].id, uuid(3));
    ASSERT_EQ(read->pixelEdits.size(), 1);
    EXPECT_EQ(read->pixelEdits[0].id, uuid(9));
    // The count covers both lists: one mark and one pixel edit.
    EXPECT_EQ(AnnotationDocument::unreadableMarks(data), 2);
}

TEST(AnnotationDocument, WhatMakesTheWholeReadFail)
{
    struct Case {
        const char* data;
        bool readable;
        qsizetype unreadableMarks;
    };
    // Size and annotations are required, and annotations must be an array. crop and pixelEdits may
    // be null, but a wrong type fails the whole read, and unknown keys are ignored. A count of 0
    // does not mean that the data is readable, as the row with [3] and an object for pixelEdits
    // shows.
    const Case cases[] = {
        {R"({"imageSize":[10,10],"annotations":[]})", true, 0},
        {R"({"imageSize":[10,10]})", false, 0},
        {R"({"imageSize":[10,10],"annotations":null})", false, 0},
        {R"({"imageSize":[10,10],"annotations":{}})", false, 0},
        {R"({"annotations":[]})", false, 0},
        {R"({"imageSize":"10x10","annotations":[]})", false, 0},
        {R"({"imageSize":[10,10],"crop":null,"annotations":[]})", true, 0},
        {R"({"imageSize":[10,10],"crop":[1,2],"annotations":[]})", false, 0},
        {R"({"imageSize":[10,10],"annotations":[],"pixelEdits":null})", true, 0},
        {R"({"imageSize":[10,10],"annotations":[3],"pixelEdits":{}})", false, 0},
        // The count does not look at the size.
        {R"({"annotations":[1,2]})", false, 2},
        {R"([{"imageSize":[10,10],"annotations":[]}])", false, 0},
        {R"({"imageSize":[10,10],"annotations":[])", false, 0},
        {"", false, 0},
        {R"({"imageSize":[10,10],"annotations":[],"future":{"x":1}})", true, 0},
    };
    for (const auto& c : cases) {
        const QByteArray data(c.data);
        EXPECT_EQ(AnnotationDocument::fromProjectData(data).hasValue(), c.readable) << c.data;
        EXPECT_EQ(AnnotationDocument::unreadableMarks(data), c.unreadableMarks) << c.data;
    }
}

TEST(AnnotationDocument, NullPixelEditsAreWrittenWithoutTheKey)
{
    const auto read = AnnotationDocument::fromProjectData(R"({"imageSize":[10,10],"annotations":[],"pixelEdits":null})");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->pixelEdits.isEmpty());
    EXPECT_FALSE(parsed(read->projectData().value()).contains(QStringLiteral("pixelEdits")));
}

TEST(AnnotationDocument, WritingFailsOnNumbersThatAreNotFinite)
{
    // JSON has no form for NaN or infinity. Size, crop, mark and pixel edit are tried separately,
    // since a bad number in one of them must fail the whole write.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AnnotationDocument size(Size{nan, 10});
    EXPECT_FALSE(size.projectData());
    AnnotationDocument crop(Size{10, 10}, Rect{0, std::numeric_limits<double>::infinity(), 1, 1});
    EXPECT_FALSE(crop.projectData());
    AnnotationDocument mark(Size{10, 10}, std::nullopt, {block(1, {0, 0, nan, 1})});
    EXPECT_FALSE(mark.projectData());
    AnnotationDocument edit(Size{10, 10});
    edit.pixelEdits.append({uuid(1), PixelEdit::Brush{{}, nan, {}}});
    EXPECT_FALSE(edit.projectData());
}

TEST(AnnotationDocument, CanvasGrowsWhereMarksPassThePicture)
{
    const Annotation outside = block(1, {90, -10, 30, 20});
    // The expected canvases below rely on this block having no ink beyond its rectangle.
    ASSERT_EQ(AnnotationGeometry::drawnBounds(outside), (Rect{90, -10, 30, 20}));
    struct Case {
        QList<Annotation> marks;
        double pointScale;
        Rect canvas;
    };
    // For the block at (90, -10), scale 2 gives a top of -10 - 24 = -34 and a right edge of 120 +
    // 24 = 144. Fractions are rounded outward after the margin is added: -20.5 - 12 = -32.5
    // becomes -33.
    const Case cases[] = {
        {{}, 2, {0, 0, 100, 80}},
        // The margin beyond the ink on the sides it passes: 24 pixels at scale 2.
        {{outside}, 2, {0, -34, 144, 114}},
        // Within one pixel of the edge the picture stays as it is.
        {{block(1, {-0.5, 10, 20, 20})}, 2, {0, 0, 100, 80}},
        {{outside}, 0.5, {0, -22, 132, 102}},
        {{outside}, 3, {0, -46, 156, 126}},
        // Whole pixels outward; only the sides the ink passes grow.
        {{block(1, {-20.5, 10.25, 5, 5})}, 1, {-33, 0, 133, 80}},
        // Once the canvas grows at all, a side passed by half a pixel grows too.
        {{block(1, {-0.5, 10, 20, 20}), block(2, {90, 10, 30.5, 20})}, 1, {-13, 0, 146, 80}},
        // Redactions and spotlights act on the picture only.
        {{markOf(1, Shape::Redact{{200, 200, 10, 10}, RedactMode::blur}), markOf(2, Shape::Spotlight{{-50, 0, 5, 5}})},
         2,
         {0, 0, 100, 80}},
        {{markOf(1, Shape::Redact{{200, 200, 10, 10}, RedactMode::blur}), block(2, {90, -10, 30, 20})}, 2, {0, -34, 144, 114}},
    };
    for (const auto& c : cases) {
        AnnotationDocument document(Size{100, 80}, std::nullopt, c.marks);
        document.pointScale = c.pointScale;
        EXPECT_EQ(document.canvasRect(), c.canvas) << c.pointScale;
    }
}

TEST(AnnotationDocument, CanvasStopsABoundedWayBeyondThePicture)
{
    constexpr double far = AnnotationDocument::maxOverflow;
    struct Case {
        Size picture;
        std::optional<Rect> crop;
        Rect mark;
        Rect canvas;
    };
    // The limit counts from each edge of the picture or its crop, so a mark passing both sides
    // gives 600 + 2 * far. In the row with the block at (2580, 2380), ink and margin span 2568 to
    // 2632 across, and the limit cuts that at 600 + far = 2600, leaving 32. A mark wholly beyond
    // the limit leaves nothing when the crop is empty too.
    const Case cases[] = {
        // An arrow's worth of block at (20000, 15000) on a 600 x 400 capture.
        {{600, 400}, std::nullopt, {19990, 14990, 20, 20}, {0, 0, 600 + far, 400 + far}},
        {{600, 400}, std::nullopt, {-1e9, -1e9, 10, 10}, {-far, -far, 600 + far, 400 + far}},
        {{600, 400}, std::nullopt, {-1e9, 100, 2e9, 10}, {-far, 0, 600 + 2 * far, 400}},
        // Near the picture nothing changes.
        {{600, 400}, std::nullopt, {590, 100, 30, 10}, {0, 0, 632, 400}},
        // From the crop, not the whole picture.
        {{600, 400}, Rect{100, 100, 50, 50}, {5000, 120, 10, 10}, {100, 100, 50 + far, 50}},
        // A crop that leaves nothing: around the whole picture.
        {{600, 400}, Rect{900, 900, 5, 5}, {2580, 2380, 40, 40}, {2568, 2368, 32, 32}},
        {{600, 400}, Rect{900, 900, 5, 5}, {9000, 9000, 10, 10}, rects::null()},
        // No more pixels than a picture may have: the picture alone.
        {{20000, 20000}, std::nullopt, {30000, 100, 10, 10}, {0, 0, 20000, 20000}},
    };
    for (const auto& c : cases) {
        AnnotationDocument document(c.picture, c.crop, {block(1, c.mark)});
        // At scale 1 the margin is 12, as in 620 + 12 = 632 for the block near the edge.
        document.pointScale = 1;
        EXPECT_EQ(document.canvasRect(), c.canvas) << c.mark.x << ", " << c.mark.y;
    }
}

TEST(AnnotationDocument, OverflowMarginIsTwelvePoints)
{
    AnnotationDocument document(Size{10, 10});
    // Twelve pixels per unit of scale, but a scale below 1 counts as 1.
    for (const auto& [scale, margin] : {std::pair{0.5, 12.0}, {1.0, 12.0}, {2.0, 24.0}, {3.0, 36.0}}) {
        document.pointScale = scale;
        EXPECT_EQ(document.overflowMargin(), margin);
    }
}

TEST(AnnotationDocument, PictureRectIsTheCropWithinThePicture)
{
    EXPECT_EQ(AnnotationDocument(Size{100, 80}, Rect{10, 10, 50, 50}).pictureRect(), (Rect{10, 10, 50, 50}));
    // Only 10 of the crop's 50 pixels lie inside the picture in each direction.
    EXPECT_EQ(AnnotationDocument(Size{100, 80}, Rect{90, 70, 50, 50}).pictureRect(), (Rect{90, 70, 10, 10}));
    EXPECT_EQ(AnnotationDocument(Size{100, 80}).pictureRect(), (Rect{0, 0, 100, 80}));
    EXPECT_TRUE(rects::isNull(AnnotationDocument(Size{100, 80}, Rect{200, 200, 5, 5}).pictureRect()));
}

TEST(AnnotationDocument, CanvasOfACropOutsideThePictureIsFinite)
{
    AnnotationDocument document(Size{100, 80}, Rect{200, 200, 5, 5}, {block(1, {10, 10, 20.5, 20})});
    document.pointScale = 1;
    // The picture contributes nothing here, so the canvas is the mark with its margin: from 10 -
    // 12 = -2 to 30.5 + 12 = 42.5, rounded up to 43, which makes the width 45. With no marks
    // either, the canvas is null.
    EXPECT_EQ(document.canvasRect(), (Rect{-2, -2, 45, 44}));
    EXPECT_TRUE(rects::isNull(AnnotationDocument(Size{100, 80}, Rect{200, 200, 5, 5}).canvasRect()));
}

TEST(AnnotationDocument, NextCounterNumber)
{
    AnnotationDocument document(Size{10, 10});
    EXPECT_EQ(document.nextCounterNumber(), 1);
    for (int n : {1, 2, 5})
        document.add(markOf(n, Shape::Counter{{1, 1}, n}));
    document.add(block(9, {0, 0, 1, 1}));
    // The next number follows the highest one; the gap at 3 is not filled and marks of other kinds
    // do not count.
    EXPECT_EQ(document.nextCounterNumber(), 6);
    document.add(markOf(10, Shape::Counter{{1, 1}, std::numeric_limits<qint64>::max()}));
    // Adding one to the largest value would overflow, so the number stays where it is.
    EXPECT_EQ(document.nextCounterNumber(), std::numeric_limits<qint64>::max());
}

TEST(AnnotationDocument, DuplicateAppendsMovedCopiesInListOrder)
{
    const Annotation a = block(1, {0, 0, 10, 10});
    const Annotation b = block(2, {20, 0, 10, 10});
    const Annotation c = block(3, {40, 0, 10, 10});
    AnnotationDocument document(Size{100, 100}, std::nullopt, {a, b, c});
    // The ids are passed as c, a, but the copies and the returned ids follow the document's order,
    // a before c. The copies move by 32 in both directions, so c goes from (40, 0) to (72, 32).
    const QList<QUuid> ids = document.duplicate({c.id, a.id}, 32);
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(document.annotations.size(), 5);
    EXPECT_EQ(document.annotations[3].id, ids[0]);
    EXPECT_EQ(document.annotations[4].id, ids[1]);
    EXPECT_NE(ids[0], a.id);
    EXPECT_NE(ids[1], c.id);
    Annotation aMoved = AnnotationGeometry::translated(a, 32, 32);
    aMoved.id = ids[0];
    EXPECT_EQ(document.annotations[3], aMoved);
    EXPECT_EQ(document.annotations[4].shape, Shape(Shape::Rectangle{{72, 32, 10, 10}, true}));
    // An unknown id adds nothing and gives back no id.
    EXPECT_TRUE(document.duplicate({uuid(77)}, 5).isEmpty());
    EXPECT_EQ(document.annotations.size(), 5);
}

TEST(AnnotationDocument, TranslateCanKeepPointerTips)
{
    Annotation label = markOf(1, Shape::Text{{10, 10}, QStringLiteral("Look"), 20, TextStyle::background});
    label.pointer = Pointer{{50, 50}, PointerKind::arrow};
    const Annotation other = block(2, {0, 0, 5, 5});
    for (const bool keeping : {true, false}) {
        AnnotationDocument document(Size{100, 100}, std::nullopt, {label, other});
        document.translate({label.id}, 10, 0, keeping);
        // The label itself moves in both rounds; keeping decides whether its tip stays at x = 50
        // or goes along to 60.
        EXPECT_EQ(document.annotations[0].pointer->tip, (keeping ? Point{50, 50} : Point{60, 50}));
        EXPECT_EQ(document.annotations[0].shape.as<Shape::Text>()->origin, (Point{20, 10}));
        EXPECT_EQ(document.annotations[1], other);
    }
}

TEST(AnnotationDocument, LookupsReplaceAndRemove)
{
    const Annotation a = block(1, {0, 0, 10, 10});
    const Annotation b = block(2, {20, 0, 10, 10});
    // The mark a is in the list twice on purpose, to tell replacing the first match from removing
    // every match.
    AnnotationDocument document(Size{100, 100}, std::nullopt, {a, b, a});
    document.pixelEdits.append({uuid(5), PixelEdit::Fill{{0, 0, 1, 1}, {}}});
    EXPECT_EQ(document.annotation(b.id), b);
    EXPECT_FALSE(document.annotation(uuid(9)));
    EXPECT_EQ(document.pixelEdit(uuid(5))->id, uuid(5));
    EXPECT_FALSE(document.pixelEdit(a.id));

    const AnnotationDocument before = document;
    // Replacing a mark whose id is not in the list changes nothing; it is not added.
    document.replace(block(9, {1, 1, 1, 1}));
    EXPECT_EQ(document, before);
    const Annotation wider = block(1, {0, 0, 99, 10});
    document.replace(wider);
    EXPECT_EQ(document.annotations, (QList<Annotation>{wider, b, a}));

    // This takes out both marks with the id of a. The pixel edit stays although its id is passed
    // too, because remove works on marks.
    document.remove({a.id, uuid(5)});
    EXPECT_EQ(document.annotations, QList<Annotation>{b});
    EXPECT_EQ(document.pixelEdits.size(), 1);
}

TEST(AnnotationDocument, TopmostPrefersCountersThenLaterMarks)
{
    const Annotation counter = markOf(1, Shape::Counter{{50, 50}, 1});
    const Annotation first = block(2, {0, 0, 100, 100});
    const Annotation later = block(3, {40, 40, 100, 100});
    // The counter is lowest in the list and still wins where all three overlap. At (80, 80) both
    // blocks match, and the one later in the list is taken.
    const AnnotationDocument document(Size{200, 200}, std::nullopt, {counter, first, later});
    EXPECT_EQ(AnnotationGeometry::topmost(document, {50, 50}, 0), counter);
    EXPECT_EQ(AnnotationGeometry::topmost(document, {80, 80}, 0), later);
    EXPECT_FALSE(AnnotationGeometry::topmost(document, {190, 10}, 0));
}

TEST(AnnotationDocument, PointScaleTakesPartInEqualityOnly)
{
    AnnotationDocument one(Size{10, 10});
    AnnotationDocument other = one;
    other.pointScale = 1;
    EXPECT_NE(one, other);
    // Documents that differ in pointScale alone are unequal but write the same data, so comparing
    // the bytes does not show that difference.
    EXPECT_EQ(one.projectData().value(), other.projectData().value());
    // The crops describe the same area from opposite corners and count as equal.
    EXPECT_EQ(AnnotationDocument(Size{10, 10}, Rect{10, 0, -10, 5}), AnnotationDocument(Size{10, 10}, Rect{0, 0, 10, 5}));
}

TEST(AnnotationDocument, FitsOnlyAPictureOfExactlyItsSize)
{
    const QImage picture(1441, 900, QImage::Format_RGBA8888_Premultiplied);
    EXPECT_FALSE(AnnotationDocument(Size{1440, 900}).fits(picture));
    EXPECT_TRUE(AnnotationDocument(Size{1441, 900}).fits(picture));
    // The size is compared without rounding, so 1440.5 matches neither 1440 nor 1441 pixels.
    EXPECT_FALSE(AnnotationDocument(Size{1440.5, 900}).fits(picture));
    EXPECT_FALSE(AnnotationDocument(Size{1441, 900.25}).fits(picture));
}
