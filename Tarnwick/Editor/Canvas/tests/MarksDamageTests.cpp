/*
 * Compares two versions of a document through MarksDamage::between, which tells how much of the
 * drawn marks has to be drawn again: nothing, an area or everything. The first test pins down the
 * area for marks that move, come or go, using the renderer's reach of a mark as the measure. The
 * second lists changes that an area around the changed marks cannot describe.
 */
#include "Tarnwick/Editor/Canvas/MarksDamage.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;
using Kind = MarksDamage::Kind;

// Shared edges count as covered.
bool covers(const Rect& outer, const Rect& inner)
{
    return outer.minX() <= inner.minX() && outer.minY() <= inner.minY() && outer.maxX() >= inner.maxX()
        && outer.maxY() >= inner.maxY();
}

AnnotationDocument withMarks(const QList<Annotation>& marks)
{
    return AnnotationDocument(Size{800, 600}, std::nullopt, marks);
}

TEST(MarksDamageTest, AMovedMarkDamagesWhereItWasAndWhereItIs)
{
    const Annotation still = rectangleMark({500, 400, 50, 50});
    const Annotation box = rectangleMark({10, 10, 40, 40});
    const Annotation moved = AnnotationGeometry::translated(box, 100, 50);
    const MarksDamage damage = MarksDamage::between(withMarks({box, still}), withMarks({moved, still}));
    ASSERT_EQ(damage.kind, Kind::area);
    EXPECT_TRUE(covers(damage.area, AnnotationRenderer::reach(box)));
    EXPECT_TRUE(covers(damage.area, AnnotationRenderer::reach(moved)));
    // The unmoved mark keeps the test honest: an area as large as the whole document would pass
    // the two checks above but not this one.
    EXPECT_FALSE(covers(damage.area, AnnotationRenderer::reach(still)));

    const Annotation added = counterMark({300, 300}, 1);
    const MarksDamage adding = MarksDamage::between(withMarks({box}), withMarks({box, added}));
    ASSERT_EQ(adding.kind, Kind::area);
    EXPECT_TRUE(covers(adding.area, AnnotationRenderer::reach(added)));
    const MarksDamage removing = MarksDamage::between(withMarks({box, added}), withMarks({box}));
    // Damage does not depend on the direction, so taking a mark away costs the same area as adding
    // it.
    EXPECT_EQ(removing.area, adding.area);
    EXPECT_EQ(MarksDamage::between(withMarks({box}), withMarks({box})).kind, Kind::nothing);
}

TEST(MarksDamageTest, ChangesThatReachBeyondTheirMarksDamageEverything)
{
    const Annotation box = rectangleMark({10, 10, 40, 40});
    const Annotation other = rectangleMark({200, 10, 40, 40});
    const Annotation spotlight = mark(Shape::Spotlight{{100, 100, 50, 50}});
    const Annotation redaction = mark(Shape::Redact{{300, 300, 50, 50}, RedactMode::blur});
    const Annotation lens = mark(Shape::Magnifier{{600, 100, 40, 40}, {650, 150, 100, 100}});
    auto moved = [](const Annotation& each) { return AnnotationGeometry::translated(each, 5, 5); };

    struct Case {
        const char* what;
        AnnotationDocument before;
        AnnotationDocument after;
    };
    // The marks stay the same in this document and the cropped one, so the answer has to come from
    // comparing the rest of the document too.
    AnnotationDocument edited = withMarks({box});
    edited.pixelEdits.append(PixelEdit{QUuid::createUuid(), PixelEdit::Fill{{0, 0, 5, 5}, rgba::white}});
    AnnotationDocument cropped = withMarks({box});
    cropped.crop = Rect{0, 0, 100, 100};
    // The moved redaction touches neither rectangle of the lens, yet the lens being there is
    // enough to damage everything. In the last case the copies of one box share its id, so marks
    // can no longer be paired by id.
    const Case cases[] = {
        {"a spotlight moves", withMarks({spotlight, box}), withMarks({moved(spotlight), box})},
        {"a redaction moves under a lens", withMarks({redaction, lens}), withMarks({moved(redaction), lens})},
        {"the drawing order changes", withMarks({box, other}), withMarks({other, box})},
        {"a pixel edit", withMarks({box}), edited},
        {"a crop", withMarks({box}), cropped},
        {"two marks share an id", withMarks({box, box}), withMarks({box})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarksDamage::between(c.before, c.after).kind, Kind::everything) << c.what;
    // Without a lens a redaction shows only what lies under it.
    EXPECT_EQ(MarksDamage::between(withMarks({redaction}), withMarks({moved(redaction)})).kind, Kind::area);
}

} // namespace
} // namespace tarnwick
