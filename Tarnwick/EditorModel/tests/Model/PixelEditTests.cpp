/*
 * Checks PixelEdit, an id together with a variant that holds a fill, piece, image, text or brush,
 * and the PixelText used for text. In JSON the variant is a "kind" object whose key names the
 * case. The reading tests build that object, wrap it with editJson() and look at the value or the
 * failure; throughText() covers writing and reading together. Other tests check bounds,
 * translation, equality and the limits on numbers.
 */
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/DrawableRange.h"
#include "Tarnwick/EditorModel/Model/PixelEdit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwick;

namespace {

// The same message is expected whether no known case key is found or more than one.
const QString editKeysError = QStringLiteral("Invalid number of keys found, expected one.");
const QUuid someId = QUuid::fromString(QStringLiteral("0E3C1B2A-7F4D-4B8E-9C11-2A3B4C5D6E7F"));

QJsonObject editObject(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonObject colorJson()
{
    return RGBA{1, 0, 0, 1}.toJson();
}

// Leaves out "scale" on purpose, so that the scale test can check both a missing key and stored
// values.
QJsonObject textJson()
{
    return QJsonObject{
        {QStringLiteral("origin"), QJsonArray{10, 20}},
        {QStringLiteral("string"), QStringLiteral("Hello")},
        {QStringLiteral("fontSize"), 28},
        {QStringLiteral("weight"), QStringLiteral("bold")},
        {QStringLiteral("color"), colorJson()},
        {QStringLiteral("alignment"), QStringLiteral("center")},
    };
}

QJsonObject editJson(const QJsonObject& kind)
{
    // The id is the lower-case spelling of someId, so a test that compares the two also checks
    // that case does not matter.
    return {{QStringLiteral("id"), QStringLiteral("0e3c1b2a-7f4d-4b8e-9c11-2a3b4c5d6e7f")}, {QStringLiteral("kind"), kind}};
}

// Passes through real JSON text, so number formatting, escapes and base64 are part of the trip. A
// write error is returned in the same result type, which gives the caller one place to check.
ModelResult<PixelEdit> throughText(const PixelEdit& edit)
{
    const auto json = edit.toJson();
    if (!json)
        return json.error();
    return PixelEdit::fromJson(QJsonDocument::fromJson(QJsonDocument(json.value()).toJson()).object());
}

PixelText sampleText()
{
    return PixelText({10, 20}, QStringLiteral("Two\nlines"), 28, 2, PixelText::Weight::semibold, {0, 0, 1, 1},
                     PixelText::Alignment::right);
}

} // namespace

TEST(PixelEdit, EveryCaseRoundTrips)
{
    // Covers the awkward values: a negative height, a piece with and without a cut fill, a line
    // break in text and a brush without points. The image passes its length of 12 because the
    // literal contains a zero byte, where a constructor without a length would stop after 8 bytes.
    const PixelEdit::Kind kinds[] = {
        PixelEdit::Fill{{-5, 4, 30, -20}, {0.1, 0.2, 0.3, 0.4}},
        PixelEdit::Piece{{0, 0, 50, 40}, {100, 100}, RGBA{1, 1, 1, 1}},
        PixelEdit::Piece{{0, 0, 50, 40}, {100, 100}, std::nullopt},
        PixelEdit::Image{QByteArray("\x89PNG\r\n\x1a\n\0\xff/+", 12), {1.5, 2.5, 300, 200}},
        sampleText(),
        PixelEdit::Brush{{{1, 2}, {3.25, 4}, {-7, 1e5}}, 6, {0, 1, 0, 0.5}},
        PixelEdit::Brush{{}, 3, {0, 0, 0, 1}},
    };
    for (const auto& kind : kinds) {
        const PixelEdit edit{someId, kind};
        const auto read = throughText(edit);
        ASSERT_TRUE(read) << read.error().description.toStdString();
        EXPECT_EQ(read.value(), edit) << edit.caseName().data();
        EXPECT_EQ(qHash(read.value()), qHash(edit));
    }
}

TEST(PixelEdit, KindHoldsExactlyOneCase)
{
    const QJsonObject fill{{QStringLiteral("rect"), QJsonArray{QJsonArray{0, 0}, QJsonArray{10, 10}}},
                           {QStringLiteral("color"), colorJson()}};
    const QJsonObject brush{{QStringLiteral("points"), QJsonArray{}},
                            {QStringLiteral("width"), 2},
                            {QStringLiteral("color"), colorJson()}};

    // Both keys are complete and readable alone, so the failure comes from there being two of
    // them.
    const auto both = PixelEdit::fromJson(editJson({{QStringLiteral("fill"), fill}, {QStringLiteral("brush"), brush}}));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().description, editKeysError);

    const auto none = PixelEdit::fromJson(editJson({{QStringLiteral("smudge"), fill}}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().description, editKeysError);

    // Only known case names are counted: "fill" beside "note" is one case and reads, while
    // "smudge" alone counts as none.
    const auto extra = PixelEdit::fromJson(editJson({{QStringLiteral("fill"), fill}, {QStringLiteral("note"), 1}}));
    ASSERT_TRUE(extra);
    EXPECT_TRUE(std::holds_alternative<PixelEdit::Fill>(extra->kind));
    EXPECT_EQ(extra->id, someId);
}

TEST(PixelEdit, PieceWithoutCutFill)
{
    const PixelEdit copied{someId, PixelEdit::Piece{{0, 0, 5, 5}, {1, 1}, std::nullopt}};
    const QJsonObject inner = copied.toJson()->value(QStringLiteral("kind")).toObject().value(QStringLiteral("piece")).toObject();
    // An unset cut fill is left out when written, and a stored null reads as unset too. A value
    // that is present but no color fails the whole edit instead of being dropped.
    EXPECT_FALSE(inner.contains(QStringLiteral("cutFill")));

    const auto read = PixelEdit::fromJson(editJson(editObject(
        R"({"piece": {"source": [[0, 0], [5, 5]], "origin": [1, 1], "cutFill": null}})")));
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<PixelEdit::Piece>(read->kind).cutFill, std::nullopt);

    const auto badColor = PixelEdit::fromJson(editJson(editObject(
        R"({"piece": {"source": [[0, 0], [5, 5]], "origin": [1, 1], "cutFill": "white"}})")));
    EXPECT_FALSE(badColor);
}

TEST(PixelEdit, TextIsStoredUnderItsUnlabelledKey)
{
    const PixelEdit edit{someId, sampleText()};
    const QJsonObject kind = edit.toJson()->value(QStringLiteral("kind")).toObject();
    ASSERT_EQ(kind.keys(), QStringList{QStringLiteral("text")});
    const QJsonObject inner = kind.value(QStringLiteral("text")).toObject();
    // The text sits one level deeper than the values of the other cases, under kind, "text" and
    // then "_0". Stored edits depend on that extra level.
    ASSERT_EQ(inner.keys(), QStringList{QStringLiteral("_0")});
    QStringList keys = inner.value(QStringLiteral("_0")).toObject().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("alignment"), QStringLiteral("color"), QStringLiteral("fontSize"),
                                 QStringLiteral("origin"), QStringLiteral("scale"), QStringLiteral("string"),
                                 QStringLiteral("weight")}));
    // Ids are written in upper case without braces, although lower case is accepted on reading.
    EXPECT_EQ(edit.toJson()->value(QStringLiteral("id")).toString(),
              QStringLiteral("0E3C1B2A-7F4D-4B8E-9C11-2A3B4C5D6E7F"));
}

TEST(PixelText, ScaleIsAtLeastOne)
{
    struct Case {
        QJsonValue stored;
        double scale;
    };
    // A missing or null scale reads as 2, while a stored number below 1 is raised to 1, so 0.5 and
    // -4 both give 1.
    const Case cases[] = {{QJsonValue(QJsonValue::Undefined), 2}, {QJsonValue(QJsonValue::Null), 2},
                          {0.5, 1}, {1, 1}, {3, 3}, {-4, 1}};
    for (const auto& c : cases) {
        QJsonObject json = textJson();
        if (!c.stored.isUndefined())
            json.insert(QStringLiteral("scale"), c.stored);
        const auto read = PixelText::fromJson(json);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->scale, c.scale) << QJsonDocument(json).toJson().toStdString();
    }
    // The constructor applies the lower limit as well, so a PixelText built in code cannot get
    // around it: 0 becomes 1.
    const PixelText made({0, 0}, QStringLiteral("x"), 20, 0, PixelText::Weight::regular, {}, PixelText::Alignment::left);
    EXPECT_EQ(made.scale, 1);
    EXPECT_EQ(made.pointSize(), 20);
    // Comparisons with NaN are false, so the order of operands in the limit matters: std::max(1.0,
    // nan) gives 1, but std::max(nan, 1.0) gives NaN.
    const PixelText notANumber({0, 0}, QStringLiteral("x"), 20, std::numeric_limits<double>::quiet_NaN(),
                               PixelText::Weight::regular, {}, PixelText::Alignment::left);
    EXPECT_EQ(notANumber.scale, 1);
}

// Names must match exactly, including case. Unlike an annotation's line style, an unknown name
// here has no fallback and makes the whole edit unreadable.
TEST(PixelText, WeightAndAlignmentTextsMatchExactly)
{
    struct Case {
        const char* key;
        QJsonValue value;
        bool readable;
    };
    const Case cases[] = {
        {"weight", QStringLiteral("regular"), true},   {"weight", QStringLiteral("medium"), true},
        {"weight", QStringLiteral("semibold"), true},  {"weight", QStringLiteral("bold"), true},
        {"weight", QStringLiteral("Bold"), false},     {"weight", QStringLiteral("heavy"), false},
        {"weight", 700, false},                        {"alignment", QStringLiteral("left"), true},
        {"alignment", QStringLiteral("right"), true},  {"alignment", QStringLiteral("centre"), false},
        {"alignment", QStringLiteral("justified"), false},
    };
    for (const auto& c : cases) {
        QJsonObject text = textJson();
        // insert() replaces the value already stored under the key, so the rest of the text stays
        // readable and only this value is tested.
        text.insert(QLatin1StringView(c.key), c.value);
        const auto edit = PixelEdit::fromJson(editJson({{QStringLiteral("text"), QJsonObject{{QStringLiteral("_0"), text}}}}));
        EXPECT_EQ(edit.hasValue(), c.readable) << c.key << " " << c.value.toVariant().toString().toStdString();
    }
    // Fixes the order of the listed cases as well as their number, so reordering or extending the
    // enum shows up here.
    EXPECT_EQ(allCases<PixelText::Weight>(),
              (std::array{PixelText::Weight::regular, PixelText::Weight::medium, PixelText::Weight::semibold,
                          PixelText::Weight::bold}));
    EXPECT_EQ(allCases<PixelText::Alignment>(),
              (std::array{PixelText::Alignment::left, PixelText::Alignment::center, PixelText::Alignment::right}));
}

TEST(PixelEdit, RequiredValuesOfEachCase)
{
    // The entries lack a required key, hold a point with one coordinate, or have a value of the
    // wrong form. The two base64 entries demand strict decoding, since QByteArray::fromBase64
    // skips invalid characters by default. In the raw literal, \n is a JSON escape, so the parsed
    // string holds a real line break.
    const char* unreadable[] = {
        R"({"fill": {"rect": [[0, 0], [1, 1]]}})",
        R"({"fill": {"color": {"red": 1, "green": 0, "blue": 0, "alpha": 1}}})",
        R"({"piece": {"source": [[0, 0], [1, 1]]}})",
        R"({"image": {"png": "not base64!", "rect": [[0, 0], [1, 1]]}})",
        R"({"image": {"png": "iVBO\nRw0K", "rect": [[0, 0], [1, 1]]}})",
        R"({"image": {"png": "iVBORw0K"}})",
        R"({"text": {}})",
        R"({"brush": {"points": [[0, 0], [1]], "width": 2, "color": {"red": 1, "green": 0, "blue": 0, "alpha": 1}}})",
        R"({"brush": {"points": [], "color": {"red": 1, "green": 0, "blue": 0, "alpha": 1}}})",
        R"({"fill": 3})",
    };
    for (const char* kind : unreadable)
        EXPECT_FALSE(PixelEdit::fromJson(editJson(editObject(kind)))) << kind;
    EXPECT_FALSE(PixelEdit::fromJson(editObject(R"({"kind": {"fill": {}}})")));
    EXPECT_FALSE(PixelEdit::fromJson(QJsonValue(3)));

    // The bytes of an image are not examined here.
    const auto notPng = PixelEdit::fromJson(editJson(editObject(R"({"image": {"png": "aGVsbG8=", "rect": [[0, 0], [1, 1]]}})")));
    ASSERT_TRUE(notPng);
    EXPECT_EQ(std::get<PixelEdit::Image>(notPng->kind).png, QByteArray("hello"));
}

TEST(PixelEdit, Bounds)
{
    struct Case {
        PixelEdit::Kind kind;
        Rect bounds;
    };
    // A piece takes its place from origin and its size from source. A brush grows by half its
    // width on each side: one point (10, 20) at width 6 gives (7, 17) with size 6 by 6. Points
    // (10, 20) and (30, 0) at width 2 span x 9 to 31 and y -1 to 21, so 22 by 22.
    const Case cases[] = {
        {PixelEdit::Fill{{5, 6, 7, 8}, {}}, {5, 6, 7, 8}},
        {PixelEdit::Piece{{0, 0, 50, 40}, {100, 100}, RGBA{}}, {100, 100, 50, 40}},
        {PixelEdit::Image{{}, {1, 2, 3, 4}}, {1, 2, 3, 4}},
        {PixelEdit::Brush{{{10, 20}}, 6, {}}, {7, 17, 6, 6}},
        {PixelEdit::Brush{{{10, 20}, {30, 0}}, 2, {}}, {9, -1, 22, 22}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelEdit({someId, c.kind}).bounds(), c.bounds);
    // Without points there is nothing to grow from, so the result is a null rectangle and not a 6
    // by 6 square.
    EXPECT_TRUE(rects::isNull(PixelEdit({someId, PixelEdit::Brush{{}, 6, {}}}).bounds()));
    const PixelText text = sampleText();
    EXPECT_EQ(PixelEdit({someId, text}).bounds(), text.bounds());
}

TEST(PixelEdit, TranslatedMovesThePlacedPartOnly)
{
    const PixelEdit piece{someId, PixelEdit::Piece{{0, 0, 50, 40}, {100, 100}, RGBA{1, 1, 1, 1}}};
    // Only the origin moves, from (100, 100) to (105, 95). The source names the area the piece is
    // taken from, so shifting it too would pick up other pixels.
    const PixelEdit moved = piece.translated(5, -5);
    EXPECT_EQ(moved.id, piece.id);
    const auto& p = std::get<PixelEdit::Piece>(moved.kind);
    EXPECT_EQ(p.origin, (Point{105, 95}));
    EXPECT_EQ(p.source, (Rect{0, 0, 50, 40}));
    EXPECT_EQ(p.cutFill, (RGBA{1, 1, 1, 1}));
    EXPECT_EQ(moved.bounds(), (Rect{105, 95, 50, 40}));

    // A brush without points has nothing to move, so translating it must return an equal edit.
    const PixelEdit empty{someId, PixelEdit::Brush{{}, 4, {}}};
    EXPECT_EQ(empty.translated(3, 3), empty);

    const PixelEdit brush{someId, PixelEdit::Brush{{{1, 1}, {2, 3}}, 4, {0, 0, 1, 1}}};
    EXPECT_EQ(std::get<PixelEdit::Brush>(brush.translated(1, -1).kind),
              (PixelEdit::Brush{{{2, 0}, {3, 2}}, 4, {0, 0, 1, 1}}));
    const PixelEdit fill{someId, PixelEdit::Fill{{1, 2, 3, 4}, {}}};
    EXPECT_EQ(std::get<PixelEdit::Fill>(fill.translated(10, 20).kind).rect, (Rect{11, 22, 3, 4}));
    const PixelEdit text{someId, sampleText()};
    EXPECT_EQ(std::get<PixelText>(text.translated(1, 2).kind).origin, (Point{11, 22}));
    EXPECT_NE(text.translated(1, 2), text);
}

TEST(PixelEdit, EqualityComparesAreas)
{
    // A width of -10 starting at x 10 covers x 0 to 10, the same area as the second fill. The hash
    // has to treat both spellings alike, since the edits compare equal.
    const PixelEdit a{someId, PixelEdit::Fill{{10, 0, -10, 5}, {}}};
    const PixelEdit b{someId, PixelEdit::Fill{{0, 0, 10, 5}, {}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (PixelEdit{QUuid::createUuid(), b.kind}));
    // No cut fill and a fully transparent one are different edits, so equality must not treat the
    // unset value as a clear color.
    const PixelEdit copied{someId, PixelEdit::Piece{{0, 0, 1, 1}, {}, std::nullopt}};
    const PixelEdit moved{someId, PixelEdit::Piece{{0, 0, 1, 1}, {}, RGBA{0, 0, 0, 0}}};
    EXPECT_NE(copied, moved);
}

TEST(PixelEdit, WritingFailsOnNumbersThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bad number sits in a different place each time: a rectangle, a color, the optional cut
    // fill, a point, a brush width and a font size. The brush without points shows that its width
    // is checked even when there is nothing to draw.
    const PixelEdit::Kind kinds[] = {
        PixelEdit::Fill{{nan, 0, 1, 1}, {}},
        PixelEdit::Fill{{0, 0, 1, 1}, {inf, 0, 0, 1}},
        PixelEdit::Piece{{0, 0, 1, 1}, {0, 0}, RGBA{0, nan, 0, 1}},
        PixelEdit::Brush{{{0, inf}}, 1, {}},
        PixelEdit::Brush{{}, nan, {}},
        PixelText({0, 0}, QStringLiteral("x"), inf, 1, PixelText::Weight::regular, {}, PixelText::Alignment::left),
    };
    for (const auto& kind : kinds)
        EXPECT_FALSE(PixelEdit({someId, kind}).toJson());
}

TEST(PixelEdit, ReadingClampsValuesBeyondTheDrawableRange)
{
    // 1e300 is a finite number that JSON text can hold, so it reaches the reader and is clamped
    // instead of failing. The sign is kept, so the point ends at opposite limits in x and y.
    const auto read = PixelEdit::fromJson(editJson(editObject(
        R"({"brush": {"points": [[1e300, -1e300]], "width": 1e200, "color": {"red": 1, "green": 0, "blue": 0, "alpha": 1}}})")));
    ASSERT_TRUE(read);
    const auto& brush = std::get<PixelEdit::Brush>(read->kind);
    EXPECT_EQ(brush.points.front(), (Point{DrawableRange::coordinateLimit, -DrawableRange::coordinateLimit}));
    EXPECT_EQ(brush.width, DrawableRange::sizeLimit);

    QJsonObject text = textJson();
    text.insert(QStringLiteral("fontSize"), 1e30);
    // Scale has limits at both ends: it is raised to at least 1 and held to the same upper limit
    // as the font size.
    text.insert(QStringLiteral("scale"), 1e30);
    const auto huge = PixelText::fromJson(text);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->fontSize, DrawableRange::sizeLimit);
    EXPECT_EQ(huge->scale, DrawableRange::sizeLimit);
}
