/*
 * Checks that mirroring or scaling a picture takes its edit data along without uncovering what a
 * redaction hid. A marked document is turned into project data and handed to PictureTransform with
 * the picture; the document read back from the result shows where the marks went, and the
 * resulting picture is searched for the hidden content. Data that cannot be carried over leave the
 * result without project data and are reported as left behind.
 */
#include "MarkScenes.h"
#include "Tarnwick/EditorModel/tests/Rendering/RedactedPicture.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/EditorModel/Rendering/PictureTransform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;
using scenes::mark;

namespace {

using redacted::hidden;
using redacted::showsSecret;

// The tests find the marks by index, so the order of arrow, redaction and text must stay. The size
// has to match the test picture's 200 × 120, or the data would count as another picture's.
AnnotationDocument marked(RedactMode mode)
{
    AnnotationDocument document(Size{200, 120});
    document.annotations = {
        mark(1, Shape::Arrow{{20, 100}, {130, 30}, std::nullopt}, rgba::blue, 4),
        mark(2, Shape::Redact{hidden, mode}, rgba::black, 4),
        mark(3, Shape::Text{{10, 10}, QStringLiteral("Hi"), 20, TextStyle::background}, rgba::green, 4),
    };
    return document;
}

// Missing or unreadable data are reported as failures here, and an empty document is returned so
// that the caller can go on to its own checks.
AnnotationDocument read(const PictureTransform::Result& result)
{
    EXPECT_TRUE(result.projectData);
    const auto document = AnnotationDocument::fromProjectData(result.projectData.value_or(QByteArray()));
    EXPECT_TRUE(document);
    return document ? document.value() : AnnotationDocument();
}

// The coordinates are doubles that went through a transform and JSON, so a tiny rounding
// difference is allowed.
bool near(Point a, Point b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

RedactionEffects::Options fixedNoise()
{
    return {7, {}};
}

} // namespace

// The marks move with the picture; the redaction stays a mark and is drawn into the picture
// as well, so neither the stored picture nor the picture with its edits shows what it hid.
TEST(PictureTransform, FlipAndScaleTakeTheMarksAlongAndKeepRedactionsIn)
{
    // Apart from the name and the call to make, the fields are expected values after the
    // transform. The map repeats the transform on its own, to work out where the label's box
    // should land.
    struct Case {
        const char* name;
        std::function<std::optional<PictureTransform::Result>(const QImage&, const QByteArray&)> apply;
        QSize size;
        double scale;
        Point from, to;
        Rect redaction;
        double lineWidth;
        double fontSize;
        QTransform map;
    };
    // Mirroring takes x to 200 - x: the arrow's start moves from 20 to 180, its tip from 130 to
    // 70, and a redaction from 140 to 170 now begins at 30. Scaling by 0.5 halves positions, line
    // width and font size, and the picture's scale drops from 2 to 1.
    const Case cases[] = {
        {"flip", [](const QImage& image, const QByteArray& data) {
             return PictureTransform::mirrored(image, data, 2, fixedNoise());
         }, {200, 120}, 2, {180, 100}, {70, 30}, {30, 20, 30, 30}, 4, 20, QTransform(-1, 0, 0, 1, 200, 0)},
        {"scale", [](const QImage& image, const QByteArray& data) {
             return PictureTransform::scaled(image, data, 2, 0.5, fixedNoise());
         }, {100, 60}, 1, {10, 50}, {65, 15}, {70, 10, 15, 15}, 2, 10, QTransform::fromScale(0.5, 0.5)},
    };
    for (const RedactMode mode : {RedactMode::pixelate, RedactMode::blur, RedactMode::blackout}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(mode)));
            const AnnotationDocument before = marked(mode);
            const auto result = c.apply(redacted::picture(), before.projectData().value());
            ASSERT_TRUE(result);
            EXPECT_EQ(result->picture.size(), c.size);
            EXPECT_FALSE(result->pixelEditsDrawnIn);
            EXPECT_FALSE(result->editsLeftBehind);
            // The redaction must be in the pixels themselves, since the stored picture can be seen
            // without its edit data.
            EXPECT_FALSE(showsSecret(result->picture)) << "the stored picture";

            const AnnotationDocument after = read(*result);
            EXPECT_TRUE(after.fits(result->picture));
            ASSERT_EQ(after.annotations.size(), 3);
            const auto* arrow = after.annotations[0].shape.as<Shape::Arrow>();
            ASSERT_TRUE(arrow);
            EXPECT_TRUE(near(arrow->from, c.from) && near(arrow->to, c.to))
                << arrow->from.x << "," << arrow->from.y << " " << arrow->to.x << "," << arrow->to.y;
            // A mirror keeps the line width at 4, while halving the picture takes it to 2.
            EXPECT_EQ(after.annotations[0].lineWidth, c.lineWidth);
            const auto* redaction = after.annotations[1].shape.as<Shape::Redact>();
            ASSERT_TRUE(redaction);
            EXPECT_EQ(redaction->rect, c.redaction);
            EXPECT_EQ(redaction->mode, mode);
            const auto* text = after.annotations[2].shape.as<Shape::Text>();
            ASSERT_TRUE(text);
            EXPECT_EQ(text->fontSize, c.fontSize);
            // The label's box lands where its old box went: a mirror puts its origin on the other side.
            const Rect box = AnnotationGeometry::labelBounds(after.annotations[2]);
            const Rect old = rects::mapped(AnnotationGeometry::labelBounds(before.annotations[2]), c.map);
            EXPECT_NEAR(box.x, old.x, 1e-9);
            EXPECT_NEAR(box.y, old.y, 1e-9);

            // The picture is drawn with its edits at its new scale, so the redaction mark is
            // applied over pixels that already contain it, and the result must still hide the
            // content.
            const auto shown = AnnotationRenderer::edited(result->picture, result->projectData, c.scale, fixedNoise());
            ASSERT_TRUE(shown);
            EXPECT_FALSE(showsSecret(*shown)) << "a pin of it";
        }
    }
}

// Pixel edits are part of the picture: they are drawn in and turn with it. Edit data that
// cannot follow stay behind, but what could be read of their redactions is drawn in.
TEST(PictureTransform, WhatCannotFollowIsDrawnInOrLeftBehind)
{
    AnnotationDocument filled = marked(RedactMode::blackout);
    filled.pixelEdits.append({scenes::id(9), PixelEdit::Fill{{0, 0, 20, 120}, rgba::white}});
    const auto drawnIn = PictureTransform::mirrored(redacted::picture(), filled.projectData().value(), 1, fixedNoise());
    ASSERT_TRUE(drawnIn);
    EXPECT_TRUE(drawnIn->pixelEditsDrawnIn);
    EXPECT_FALSE(drawnIn->editsLeftBehind);
    // The fill covers columns 0 to 20, which the mirror moves to 180 to 200, so column 195 lies
    // inside it.
    EXPECT_EQ(drawnIn->picture.pixelColor(195, 60), QColor(Qt::white)) << "the fill, mirrored";
    // Once drawn into the pixels, the fill has to leave the document, or the next rendering would
    // apply it again at the side where it used to be.
    EXPECT_TRUE(read(*drawnIn).pixelEdits.isEmpty());
    EXPECT_EQ(read(*drawnIn).annotations.size(), 3);

    // Adds an entry that cannot be read as a mark after three that can, giving data that are valid
    // JSON and fit the picture but are only partly readable.
    QJsonObject withUnreadable = marked(RedactMode::blackout).toJson().value();
    QJsonArray marks = withUnreadable.value(QStringLiteral("annotations")).toArray();
    marks.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("not a mark")}});
    withUnreadable.insert(QStringLiteral("annotations"), marks);
    const QByteArray partlyUnreadable = QJsonDocument(withUnreadable).toJson(QJsonDocument::Compact);
    // The last case below depends on exactly one mark being unreadable, so the test stops here if
    // that does not hold.
    ASSERT_EQ(AnnotationDocument::unreadableMarks(partlyUnreadable), 1);

    struct Case {
        const char* name;
        std::optional<QByteArray> data;
        bool leftBehind;
        bool secretShows;
    };
    // Without edit data nothing is lost, so nothing is reported as left behind. Broken data and
    // another picture's data offer no redaction to apply, so the content still shows. In the last
    // case the blackout could be read and is drawn in, although the data are dropped.
    const Case cases[] = {
        {"no edit data", std::nullopt, false, true},
        {"not JSON", QByteArray("{broken"), true, true},
        {"another picture's", AnnotationDocument(Size{10, 10}).projectData().value(), true, true},
        {"a mark unreadable", partlyUnreadable, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = PictureTransform::mirrored(redacted::picture(), c.data, 2, fixedNoise());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->picture.size(), QSize(200, 120));
        // This holds for the partly readable document too: its three good marks are not passed on
        // by themselves.
        EXPECT_FALSE(result->projectData);
        EXPECT_EQ(result->editsLeftBehind, c.leftBehind);
        EXPECT_EQ(showsSecret(result->picture), c.secretShows);
    }
}
