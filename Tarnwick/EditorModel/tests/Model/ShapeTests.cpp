/*
 * Fixes the JSON form of shapes and the rules for reading it back. A shape is an object with one
 * key naming its case and holding the payload; the tests compare written objects with literal
 * JSON, feed the reader good and bad payloads, and send shapes through text and back. Equality and
 * hashing are checked too, because rectangles compare by covered area while their written form
 * keeps the original signs.
 */
#include "Tarnwick/EditorModel/Model/Shape.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

QJsonValue shapeJson(const char* text)
{
    // The brackets allow a value of whatever kind to be parsed, as QJsonDocument takes an object
    // or an array at the top. Text that doesn't parse gives an empty array, and at(0) then gives
    // an undefined value.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Compared word for word, so rewording the reader's message means changing it here as well.
const QString shapeKeysError = QStringLiteral("Invalid number of keys found, expected one.");

} // namespace

TEST(Shape, WritesOneKeyHoldingThePayload)
{
    const QJsonObject counter = Shape(Shape::Counter{{120, 48}, 3}).toJson().value();
    EXPECT_EQ(counter, shapeJson(R"({"counter":{"center":[120,48],"number":3}})").toObject());

    // A rectangle is written as a pair of pairs, origin then size, under the key "_0". The height
    // of -40 is written as given, not turned into a positive one.
    const QJsonObject box = Shape(Shape::Rectangle{{10, 20, 30, -40}, true}).toJson().value();
    EXPECT_EQ(box, shapeJson(R"({"rectangle":{"_0":[[10,20],[30,-40]],"filled":true}})").toObject());

    // A missing control point leaves its key out altogether instead of writing null.
    const QJsonObject arrow = Shape(Shape::Arrow{{1, 2}, {3, 4}, std::nullopt}).toJson().value();
    EXPECT_EQ(arrow, shapeJson(R"({"arrow":{"from":[1,2],"to":[3,4]}})").toObject());

    const QJsonObject text = Shape(Shape::Text{{5, 6}, QStringLiteral("Hi"), 24, TextStyle::pill}).toJson().value();
    EXPECT_EQ(text, shapeJson(R"({"text":{"origin":[5,6],"string":"Hi","fontSize":24,"style":"pill"}})").toObject());

    // A stroke without points still writes its empty list, so the payload keeps its key.
    const QJsonObject pencil = Shape(Shape::Pencil{}).toJson().value();
    EXPECT_EQ(pencil, shapeJson(R"({"pencil":{"_0":[]}})").toObject());
}

TEST(Shape, ReadingNeedsExactlyOneCaseName)
{
    // Two known names, no name and an unknown name fail with the same message.
    const char* failing[] = {
        R"({"line":{"from":[0,0],"to":[1,1]},"arrow":{"from":[0,0],"to":[1,1]}})",
        R"({})",
        R"({"hexagon":{"_0":[[0,0],[1,1]]}})",
    };
    for (const char* text : failing) {
        const auto read = Shape::fromJson(shapeJson(text));
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().description, shapeKeysError) << text;
    }
    // Just the known case names are counted: "hexagon" and "note" beside "ellipse" are passed
    // over, even though "hexagon" alone is an error.
    const auto withExtras = Shape::fromJson(shapeJson(R"({"ellipse":{"_0":[[0,0],[4,2]]},"hexagon":1,"note":"x"})"));
    ASSERT_TRUE(withExtras);
    EXPECT_EQ(withExtras.value(), Shape(Shape::Ellipse{{0, 0, 4, 2}}));
    // An array is refused even when its one element is an object with a case name.
    EXPECT_FALSE(Shape::fromJson(shapeJson(R"([{"line":{}}])")));
}

TEST(Shape, ReadsPayloadsStrictlyAndStylesLeniently)
{
    struct Case {
        const char* shapeJson;
        std::optional<Shape> shape;
    };
    // Payload fields need the right type: "filled" must be a boolean, so 1 fails, and a counter's
    // number must be an integer within range, so 2.5 and 1e30 fail. A null control reads as no
    // control, but a control of the wrong type fails. Styles and modes are looser about names: the
    // unknown "bubble" becomes background and "smudge" becomes pixelate, while null or a number in
    // their place still fails.
    const Case cases[] = {
        {R"({"arrow":{"from":[0,0],"to":[9,9],"control":null}})", Shape::Arrow{{0, 0}, {9, 9}, std::nullopt}},
        {R"({"arrow":{"from":[0,0],"to":[9,9],"style":"sketch"}})", Shape::Arrow{{0, 0}, {9, 9}, std::nullopt}},
        {R"({"arrow":{"from":[0,0],"to":[9,9],"control":[4,0]}})", Shape::Arrow{{0, 0}, {9, 9}, Point{4, 0}}},
        {R"({"arrow":{"from":[0,0],"to":[9,9],"control":"x"}})", std::nullopt},
        {R"({"arrow":{"from":[0,0]}})", std::nullopt},
        {R"({"rectangle":{"_0":[[0,0],[4,2]]}})", std::nullopt},
        {R"({"rectangle":{"_0":[[0,0],[4,2]],"filled":1}})", std::nullopt},
        {R"({"rectangle":{"_0":[[0,0],[4,2]],"filled":false}})", Shape::Rectangle{{0, 0, 4, 2}, false}},
        {R"({"rectangle":{"_0":[0,0,4,2],"filled":false}})", std::nullopt},
        {R"({"text":{"origin":[1,2],"string":"a","fontSize":20,"style":"bubble"}})",
         Shape::Text{{1, 2}, QStringLiteral("a"), 20, TextStyle::background}},
        {R"({"text":{"origin":[1,2],"string":"a","fontSize":20,"style":null}})", std::nullopt},
        {R"({"text":{"origin":[1,2],"string":7,"fontSize":20,"style":"pill"}})", std::nullopt},
        {R"({"redact":{"_0":[[0,0],[4,2]],"mode":"smudge"}})", Shape::Redact{{0, 0, 4, 2}, RedactMode::pixelate}},
        {R"({"redact":{"_0":[[0,0],[4,2]],"mode":2}})", std::nullopt},
        {R"({"counter":{"center":[3,4],"number":-7}})", Shape::Counter{{3, 4}, -7}},
        {R"({"counter":{"center":[3,4],"number":2.5}})", std::nullopt},
        {R"({"counter":{"center":[3,4],"number":1e30}})", std::nullopt},
        {R"({"pencil":{"_0":[]}})", Shape::Pencil{}},
        {R"({"pencil":{"_0":[[1,2],[3]]}})", std::nullopt},
        {R"({"highlighter":{"_0":[[1,2],[3,4]]}})", Shape::Highlighter{{{1, 2}, {3, 4}}}},
        {R"({"spotlight":{"_0":[[1,2],[3,4]]}})", Shape::Spotlight{{1, 2, 3, 4}}},
        {R"({"magnifier":{"source":[[1,2],[3,4]],"lens":[[5,6],[7,8]]}})", Shape::Magnifier{{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {R"({"magnifier":{"source":[[1,2],[3,4]]}})", std::nullopt},
        {R"({"line":"from"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = Shape::fromJson(shapeJson(c.shapeJson));
        // An assertion and not an expectation, because value() below needs a shape to have been
        // read.
        ASSERT_EQ(read.hasValue(), c.shape.has_value()) << c.shapeJson;
        if (c.shape) {
            EXPECT_EQ(read.value(), *c.shape) << c.shapeJson;
        }
    }
}

TEST(Shape, RectanglesCompareByTheAreaTheyCover)
{
    // Starting at x 10 with width -10 covers 0 to 10, the same area as the plain rectangle, so the
    // two must be equal and share a hash.
    const Shape flipped = Shape::Ellipse{{10, 0, -10, 5}};
    const Shape plain = Shape::Ellipse{{0, 0, 10, 5}};
    EXPECT_EQ(flipped, plain);
    EXPECT_EQ(qHash(flipped), qHash(plain));
    const QJsonObject written = flipped.toJson().value();
    EXPECT_EQ(written, shapeJson(R"({"ellipse":{"_0":[[10,0],[-10,5]]}})").toObject());
    const Shape back = Shape::fromJson(written).value();
    // Equality can't tell whether the sign was kept, so the raw width is checked by itself.
    EXPECT_EQ(back.as<Shape::Ellipse>()->rect.width, -10);
    EXPECT_EQ(back, plain);
    // The same area under a different case is a different shape.
    EXPECT_NE(Shape(Shape::Spotlight{{0, 0, 10, 5}}), plain);
    // The two zeros compare equal, so their hashes must agree as well, although their bits differ.
    EXPECT_EQ(Shape(Shape::Line{{0.0, 1}, {2, 3}}), Shape(Shape::Line{{-0.0, 1}, {2, 3}}));
    EXPECT_EQ(qHash(Shape(Shape::Line{{0.0, 1}, {2, 3}})), qHash(Shape(Shape::Line{{-0.0, 1}, {2, 3}})));
    const double nan = std::nan("");
    // NaN is unequal to itself, and a shape holding one follows suit: it doesn't even equal a
    // shape built the same way.
    EXPECT_NE(Shape(Shape::Line{{nan, 1}, {2, 3}}), Shape(Shape::Line{{nan, 1}, {2, 3}}));
}

TEST(Shape, EveryCaseRoundTrips)
{
    // Chosen for what is easily lost: an absent and a present control point, negative sizes, an
    // empty stroke, and text with a line break. The counters hold the lowest qint64 and
    // 9,007,199,254,740,993, which is 2^53 + 1 and would become 2^53 if it passed through a
    // double.
    const Shape shapes[] = {
        Shape::Arrow{{0.5, -3}, {1e4, 2}, std::nullopt},
        Shape::Arrow{{0.5, -3}, {1e4, 2}, Point{7, 8}},
        Shape::Line{{1, 2}, {3, 4}},
        Shape::Rectangle{{1, 2, -3, 4}, true},
        Shape::Ellipse{{1, 2, 3, 4}},
        Shape::Pencil{{{1, 2}, {3.25, 4}, {5, 6}}},
        Shape::Highlighter{{}},
        Shape::Text{{1, 2}, QStringLiteral("Zwei\nZeilen ✓"), 31.5, TextStyle::framed},
        Shape::Counter{{1, 2}, std::numeric_limits<qint64>::min()},
        Shape::Counter{{1, 2}, 9'007'199'254'740'993},
        Shape::Redact{{1, 2, 3, 4}, RedactMode::blackout},
        Shape::Spotlight{{1, 2, 3, 4}},
        Shape::Magnifier{{1, 2, 3, 4}, {-5, -6, 7, 8}},
    };
    for (const Shape& shape : shapes) {
        const auto written = shape.toJson();
        ASSERT_TRUE(written) << shape.caseName().data();
        // Through text, as the edit data is stored.
        const QByteArray text = QJsonDocument(written.value()).toJson();
        const auto read = Shape::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(read) << text.constData();
        EXPECT_EQ(read.value(), shape) << text.constData();
    }
}

TEST(Shape, ANumberThatIsNotFiniteCannotBeWritten)
{
    // JSON has no notation for NaN or infinity. Writing must fail wherever the number sits: in a
    // point, in a plain field or deep in a list of points.
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Shape(Shape::Line{{std::nan(""), 0}, {1, 1}}).toJson());
    EXPECT_FALSE(Shape(Shape::Text{{0, 0}, QStringLiteral("a"), infinity, TextStyle::plain}).toJson());
    EXPECT_FALSE(Shape(Shape::Pencil{{{0, 0}, {1, -infinity}}}).toJson());
}
