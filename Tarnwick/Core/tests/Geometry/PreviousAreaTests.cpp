/*
 * Checks a remembered screen area: how it is stored as JSON, read back, and turned into a
 * rectangle on a display. An area is either relative to a display's origin, and then follows
 * whichever display it is applied to, or global, and then stays where it was. Reading yields
 * nothing for malformed input, and applying an area yields nothing when too little of it is on the
 * display. The two sample displays and the decode() helper serve several tests.
 */
#include "Tarnwick/Core/Geometry/PreviousArea.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

namespace {

const DisplayInfo primary{1, GlobalRect(0, 0, 1512, 982), 2, 0};
// Begins at x = 1512, where the primary display ends, so a global x tells the two apart.
const DisplayInfo external{2, GlobalRect(1512, 0, 1920, 1080), 1, 0};

// Passes the top-level value on as an array or an object, so that rows can be written as plain
// JSON text and a top-level array reaches fromJson() as such.
std::optional<PreviousArea> decode(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Text that fails to parse would arrive at fromJson() as an empty object and be rejected, so a
    // typo in a row could pass for an expected rejection.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return PreviousArea::fromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
}

} // namespace

TEST(PreviousArea, DisplayRelativeAreaFollowsItsDisplay)
{
    // The constructor subtracts the origin of the given frame, so x is stored as 2000 - 1512 =
    // 488.
    const PreviousArea area(2, GlobalRect(2000, 100, 300, 200), external.frame);
    EXPECT_EQ(area.displayID, 2u);
    EXPECT_EQ(area.x, 488);
    EXPECT_EQ(area.y, 100);
    EXPECT_EQ(area.width, 300);
    EXPECT_EQ(area.height, 200);
    EXPECT_FALSE(area.isGlobal);

    EXPECT_EQ(area.rect(external), GlobalRect(2000, 100, 300, 200));
    // The id differs from the stored one, yet the offset is applied to the display passed in. The
    // area ends at 488 + 300 = 788, inside the width of 800, so nothing is clipped.
    const DisplayInfo small{3, GlobalRect(0, 0, 800, 600), 1, 0};
    EXPECT_EQ(area.rect(small), GlobalRect(488, 100, 300, 200));

    // "relative" is written as the opposite of isGlobal.
    const QJsonObject expected{{"displayID", 2}, {"x", 488}, {"y", 100}, {"width", 300}, {"height", 200}, {"relative", true}};
    EXPECT_EQ(area.toJson(), expected);
}

TEST(PreviousArea, StoredObjectWithoutRelativeIsGlobal)
{
    const auto area = decode(R"({"displayID": 1, "x": 2000, "y": 100, "width": 300, "height": 200})");
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->isGlobal);
    // Global x is used as it stands: 2000 to 2300 lies within the external display, but wholly
    // past the primary one's edge at 1512.
    EXPECT_EQ(area->rect(external), GlobalRect(2000, 100, 300, 200));
    EXPECT_EQ(area->rect(primary), std::nullopt) << "a global area does not move to another display";
    EXPECT_EQ(area->toJson().value("relative"), QJsonValue(false));
    // Writing adds the "relative" key that the input lacked, so what was read as global stays
    // explicitly global.
    EXPECT_EQ(area->toJson().size(), 6);
}

TEST(PreviousArea, RoundTripsThroughStoredText)
{
    PreviousArea global;
    // This id exceeds the signed 32-bit range, and 0.1 below has no exact binary form, so both
    // would reveal a lossy conversion.
    global.displayID = std::numeric_limits<quint32>::max();
    global.x = -1919.5;
    global.y = -200.25;
    global.width = 0.1;
    global.height = 4096;
    global.isGlobal = true;
    const PreviousArea areas[] = {
        PreviousArea(2, GlobalRect(2000, 100, 300, 200), external.frame),
        PreviousArea(0, GlobalRect(10.125, 20.75, 1, 1), primary.frame),
        global,
    };
    for (const PreviousArea& area : areas) {
        // Going through text, not just a QJsonObject, makes the formatting and parsing of numbers
        // part of the trip.
        const QByteArray stored = QJsonDocument(area.toJson()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(PreviousArea::fromJson(QJsonDocument::fromJson(stored).object()), area) << stored.constData();
    }
}

TEST(PreviousArea, DecodingIsStrictExceptForRelative)
{
    struct Case {
        const char* json;
        std::optional<bool> isGlobal;  // nothing: the whole value is rejected
    };
    // An area is relative only if "relative" is the JSON value true; null, "true" and 1 all read
    // as global instead of causing a rejection. The id must be a whole number that fits 32
    // unsigned bits, so 7.0 and 4294967295 pass while 1.5, -1 and 4294967296 do not. Unknown keys
    // are ignored, and numbers given as strings are not converted.
    const Case cases[] = {
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": 4, "relative": true})", false},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": 4, "relative": false})", true},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": 4, "relative": null})", true},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": 4, "relative": "true"})", true},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": 4, "relative": 1})", true},
        {R"({"displayID": 4294967295, "x": 1, "y": 2, "width": 3, "height": 4})", true},
        {R"({"displayID": 7.0, "x": 1, "y": 2, "width": 3, "height": 4})", true},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": 4, "extra": [1]})", true},
        {R"({"x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": 1, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": 1, "y": 2, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3})", std::nullopt},
        {R"({"displayID": "1", "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": -1, "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 4294967296, "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1.5, "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": true, "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": null, "x": 1, "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": "1", "y": 2, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": 1, "y": null, "width": 3, "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": [3], "height": 4})", std::nullopt},
        {R"({"displayID": 1, "x": 1, "y": 2, "width": 3, "height": {"h": 4}})", std::nullopt},
        {R"([1, 1, 2, 3, 4])", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto area = decode(c.json);
        EXPECT_EQ(area.has_value(), c.isGlobal.has_value()) << c.json;
        // The expectation above does not stop the loop on a mismatch, so both optionals must be
        // checked before they are dereferenced.
        if (area && c.isGlobal) {
            EXPECT_EQ(area->isGlobal, *c.isGlobal) << c.json;
        }
    }
    EXPECT_EQ(PreviousArea::fromJson(QJsonValue()), std::nullopt);
    EXPECT_EQ(PreviousArea::fromJson(QJsonValue(5)), std::nullopt);

    const auto decoded = decode(R"({"displayID": 3, "x": -1.5, "y": 2, "width": 30, "height": 40})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->displayID, 3u);
    EXPECT_EQ(decoded->x, -1.5);
    EXPECT_EQ(decoded->y, 2);
    EXPECT_EQ(decoded->width, 30);
    EXPECT_EQ(decoded->height, 40);
}

TEST(PreviousArea, NonFiniteNumbersAreRejected)
{
    const QJsonObject valid{{"displayID", 1}, {"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}};
    // The unchanged object has to be accepted, or the rejections below would prove nothing about
    // the replaced number.
    ASSERT_TRUE(PreviousArea::fromJson(valid));
    for (const char* key : {"x", "y", "width", "height"}) {
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()}) {
            // JSON text has no notation for NaN or infinity, so the value is put straight into an
            // object. A fresh copy each time keeps it to one bad key.
            QJsonObject object = valid;
            object.insert(QLatin1StringView(key), bad);
            EXPECT_EQ(PreviousArea::fromJson(object), std::nullopt) << key << " = " << bad;
        }
    }
}

TEST(PreviousArea, AreaMustOverlapTheDisplayByAPoint)
{
    struct Case {
        const char* what;
        GlobalRect rect;
        std::optional<GlobalRect> expected;
    };
    // At least one point must remain on the display in each direction. The clipped row keeps 1512
    // - 1500 = 12 by 982 - 900 = 82; x = 1511 leaves exactly one point and is kept, while 1511.5
    // leaves half a point and is dropped.
    const Case cases[] = {
        {"inside", GlobalRect(10, 10, 100, 100), GlobalRect(10, 10, 100, 100)},
        {"clipped", GlobalRect(1500, 900, 100, 100), GlobalRect(1500, 900, 12, 82)},
        {"one point wide", GlobalRect(1511, 0, 100, 100), GlobalRect(1511, 0, 1, 100)},
        {"half a point wide", GlobalRect(1511.5, 0, 100, 100), std::nullopt},
        {"half a point high", GlobalRect(0, -99.5, 100, 100), std::nullopt},
        {"entirely off", GlobalRect(2000, 0, 100, 100), std::nullopt},
    };
    for (const Case& c : cases) {
        // Filled field by field because the constructor that takes a frame makes a relative area.
        PreviousArea area;
        area.isGlobal = true;
        area.x = c.rect.rect.x;
        area.y = c.rect.rect.y;
        area.width = c.rect.rect.width;
        area.height = c.rect.rect.height;
        EXPECT_EQ(area.rect(primary), c.expected) << c.what;
    }
}

TEST(PreviousArea, ChoosesTheStoredDisplayThenThePointerThenTheFirst)
{
    const QList<DisplayInfo> displays{primary, external};
    // The rectangle is measured from the primary display and the pointer is over it too, so only
    // the stored id can lead to the external one.
    PreviousArea area(2, GlobalRect(10, 10, 10, 10), primary.frame);
    EXPECT_EQ(area.display(displays, {100, 100}), external) << "stored id wins over the pointer";

    // No display has this id, so the pointer decides: x = 2000 is on the external display, while
    // (-50, -50) is on neither and falls through to the first in the list.
    area.displayID = 99;
    EXPECT_EQ(area.display(displays, {2000, 100}), external) << "display under the pointer";
    EXPECT_EQ(area.display(displays, {-50, -50}), primary) << "first display";
    EXPECT_EQ(area.display({}, {100, 100}), std::nullopt);
}

TEST(PreviousArea, EqualValuesHashAlike)
{
    PreviousArea a(1, GlobalRect(0, 0, 10, 10), GlobalRect(0, 0, 100, 100));
    PreviousArea b = a;
    // Equal to the 0 in a.x but with another bit pattern, so the hash has to treat both zeros
    // alike.
    b.x = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.isGlobal = true;
    EXPECT_NE(a, b);
}
