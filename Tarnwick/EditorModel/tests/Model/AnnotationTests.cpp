/*
 * Checks how an Annotation is read from and written to stored JSON, and how its equality, hash and
 * two predicates behave. Most reading tests splice one odd key into a complete mark built by
 * mark() and pass it through read(), so a different result can come only from that key. Tests of
 * unreadable input call Annotation::fromJson directly, because read() turns a failed read into a
 * test failure. The writing tests compare exact key lists and then send marks through JSON text
 * and back.
 */
#include "Tarnwick/EditorModel/Model/Annotation.h"
#include "Tarnwick/EditorModel/tests/Model/RandomMarks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Upper case and without braces, which is also the form toJson must write, since one test compares
// the written id with this text.
const char* const id = "8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F";

// Text that does not parse gives an empty object instead of an error, so a typo in a test's
// literal shows up later as an unreadable mark or a failed comparison.
QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A mark object around the given extra keys; the shape is a line unless the extras name one.
QJsonObject mark(const char* extras, const char* shape = R"({"line":{"from":[0,0],"to":[10,0]}})")
{
    // The extras land directly behind the line width, so a non-empty value must start with its own
    // comma, as in ,"smoothing":2. The three-argument arg() substitutes in one pass, so a percent
    // sign inside the shape or extras is not expanded again.
    return object(QStringLiteral(R"({"id":"%1","shape":%2,"color":{"red":1,"green":0,"blue":0,"alpha":1},
                                     "lineWidth":4%3})")
                      .arg(QLatin1StringView(id), QLatin1StringView(shape), QLatin1StringView(extras))
                      .toUtf8()
                      .constData());
}

// A failed read is recorded without ending the test, and the caller goes on with a default
// Annotation. Loops over cases therefore still reach their remaining entries.
Annotation read(const QJsonObject& o)
{
    const auto result = Annotation::fromJson(o);
    EXPECT_TRUE(result) << (result ? "" : qPrintable(result.error().description));
    return result ? result.value() : Annotation{};
}

const char* const arrowWithStyle = R"({"arrow":{"from":[0,0],"to":[10,0],"style":"dashed"}})";

} // namespace

TEST(Annotation, WritesOnlyTheSetOptionalFieldsUnderTheirStoredKeys)
{
    Annotation plain{QUuid::fromString(QLatin1StringView(id)), Shape::Line{{0, 0}, {10, 0}}, rgba::red, 4};
    const QJsonObject written = plain.toJson().value();
    // QJsonObject returns its keys sorted, so the list can be compared directly. The exact match
    // also proves that unset optional fields are left out and not written as null.
    EXPECT_EQ(written.keys(), (QStringList{"color", "id", "lineWidth", "shape"}));
    EXPECT_EQ(written.value(QLatin1StringView("id")).toString(), QLatin1StringView(id));

    Annotation styled = plain;
    styled.lineStyle = LineStyle::dashed;
    styled.pointer = Pointer{{5, 6}, PointerKind::tail};
    styled.smoothing = StrokeSmoothing::strong;
    const QJsonObject all = styled.toJson().value();
    EXPECT_EQ(all.keys(), (QStringList{"color", "id", "lineWidth", "outlineStyle", "pointer", "shape", "smoothing"}));
    // The member is lineStyle but its stored key is outlineStyle. A stored "lineStyle" key is
    // ignored on reading, as a case in the next test shows.
    EXPECT_EQ(all.value(QLatin1StringView("outlineStyle")).toString(), QStringLiteral("dashed"));
    EXPECT_EQ(all.value(QLatin1StringView("pointer")).toObject(), object(R"({"tip":[5,6],"kind":"tail"})"));
    EXPECT_EQ(all.value(QLatin1StringView("smoothing")).toString(), QStringLiteral("strong"));
}

// A string in outlineStyle decides the style, and an unknown one gives solid. If it is no string,
// the "style" inside the arrow is used: outlineStyle 3 with a dashed arrow gives dashed. If
// neither holds a string, as with an arrow style of 7, the style stays unset.
TEST(Annotation, ReadsTheLineStyleFromOutlineStyleOrTheOlderArrowStyle)
{
    struct Case {
        const char* extras;
        const char* shape;
        std::optional<LineStyle> style;
    };
    const char* line = R"({"line":{"from":[0,0],"to":[10,0]}})";
    // Two stored names, "corners" and "sketch", both read as pencil. "Dashed" falls to solid
    // because names are matched with their case.
    const Case cases[] = {
        {R"(,"outlineStyle":"corners")", line, LineStyle::pencil},
        {R"(,"outlineStyle":"sketch")", line, LineStyle::pencil},
        {R"(,"outlineStyle":"wavy")", line, LineStyle::solid},
        {R"(,"outlineStyle":"Dashed")", line, LineStyle::solid},
        {R"(,"outlineStyle":null)", arrowWithStyle, LineStyle::dashed},
        {R"(,"outlineStyle":3)", arrowWithStyle, LineStyle::dashed},
        {R"(,"outlineStyle":"solid")", arrowWithStyle, LineStyle::solid},
        {"", R"({"arrow":{"from":[0,0],"to":[10,0],"style":"sketch"}})", LineStyle::pencil},
        {"", R"({"arrow":{"from":[0,0],"to":[10,0],"style":7}})", std::nullopt},
        {"", line, std::nullopt},
        {R"(,"lineStyle":"dashed")", line, std::nullopt},
    };
    for (const auto& c : cases) {
        const Annotation m = read(mark(c.extras, c.shape));
        EXPECT_EQ(m.lineStyle, c.style) << c.extras << c.shape;
    }
    // The older arrow reads as the same arrow as without "style".
    EXPECT_EQ(read(mark("", arrowWithStyle)).shape, Shape(Shape::Arrow{{0, 0}, {10, 0}, std::nullopt}));
}

// The object form needs both tip and kind, and pointerStyle does not fill in for a missing kind.
// The bare array takes its kind from pointerStyle and falls back to arrow when that is missing,
// not a string or unknown. So [3,4] with "sideways" is an arrow at (3, 4), while [3] gives no
// pointer.
TEST(Annotation, ReadsPointersAndTheOlderBarePointForm)
{
    struct Case {
        const char* extras;
        std::optional<Pointer> pointer;
    };
    const Case cases[] = {
        {R"(,"pointer":{"tip":[3,4],"kind":"line"})", Pointer{{3, 4}, PointerKind::line}},
        {R"(,"pointer":{"tip":[3,4],"kind":"hook"})", Pointer{{3, 4}, PointerKind::arrow}},
        {R"(,"pointer":{"tip":[3,4]})", std::nullopt},
        {R"(,"pointer":{"tip":[3,4]},"pointerStyle":"tail")", std::nullopt},
        {R"(,"pointer":[3,4],"pointerStyle":"tail")", Pointer{{3, 4}, PointerKind::tail}},
        {R"(,"pointer":[3,4])", Pointer{{3, 4}, PointerKind::arrow}},
        {R"(,"pointer":[3,4],"pointerStyle":7)", Pointer{{3, 4}, PointerKind::arrow}},
        {R"(,"pointer":[3,4],"pointerStyle":"sideways")", Pointer{{3, 4}, PointerKind::arrow}},
        {R"(,"pointer":null)", std::nullopt},
        {R"(,"pointerStyle":"tail")", std::nullopt},
        {R"(,"pointer":[3])", std::nullopt},
        {R"(,"pointer":"here")", std::nullopt},
    };
    // An unusable pointer must cost only the pointer: read() would add a failure of its own if the
    // whole mark became unreadable.
    for (const auto& c : cases)
        EXPECT_EQ(read(mark(c.extras)).pointer, c.pointer) << c.extras;
}

TEST(Annotation, ReadsSmoothingOnlyFromAString)
{
    EXPECT_EQ(read(mark(R"(,"smoothing":"strong")")).smoothing, StrokeSmoothing::strong);
    // An unknown name still counts as a choice and becomes normal, whereas a number or null leaves
    // the field unset. Equality and the written keys tell these two results apart.
    EXPECT_EQ(read(mark(R"(,"smoothing":"silky")")).smoothing, StrokeSmoothing::normal);
    EXPECT_EQ(read(mark(R"(,"smoothing":2)")).smoothing, std::nullopt);
    EXPECT_EQ(read(mark(R"(,"smoothing":null)")).smoothing, std::nullopt);
    // Unknown keys are skipped, even nested ones. Both marks carry the same id, so they can
    // compare equal.
    EXPECT_EQ(read(mark(R"(,"unknown":{"deep":[1,2]})")), read(mark("")));
}

TEST(Annotation, RequiredKeysMakeTheMarkUnreadable)
{
    // Each text spoils a single required value and is otherwise complete. The braced id needs its
    // own entry because QUuid::fromString accepts braces, so the reader has to be stricter than
    // Qt.
    const char* broken[] = {
        R"({"id":"not-a-uuid","shape":{"line":{"from":[0,0],"to":[1,0]}},"color":{"red":1,"green":0,"blue":0,"alpha":1},"lineWidth":2})",
        R"({"id":"{8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F}","shape":{"line":{"from":[0,0],"to":[1,0]}},"color":{"red":1,"green":0,"blue":0,"alpha":1},"lineWidth":2})",
        R"({"id":"8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F","shape":{"line":{"from":[0,0],"to":[1,0]}},"color":{"red":1,"green":0,"blue":0,"alpha":1}})",
        R"({"id":"8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F","shape":{"line":{"from":[0,0],"to":[1,0]}},"color":{"red":1,"green":0,"blue":0},"lineWidth":2})",
        R"({"id":"8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F","shape":{"box":{}},"color":{"red":1,"green":0,"blue":0,"alpha":1},"lineWidth":2})",
        R"({"id":"8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F","shape":{"line":{"from":[0,0],"to":[1,0]}},"color":{"red":1,"green":0,"blue":0,"alpha":1},"lineWidth":"2"})",
    };
    for (const char* text : broken)
        EXPECT_FALSE(Annotation::fromJson(object(text))) << text;
    EXPECT_FALSE(Annotation::fromJson(QJsonValue(QJsonArray{})));
}

TEST(Annotation, ReadsUuidsInEitherCaseAndWidthsWithoutRange)
{
    const QJsonObject lower = object(R"({"id":"8d5c3e2a-1b4f-4c6d-9e8f-0a1b2c3d4e5f","shape":{"line":{"from":[0,0],"to":[1,0]}},
                                        "color":{"red":1,"green":0,"blue":0,"alpha":1},"lineWidth":-3})");
    const Annotation m = read(lower);
    // QUuid compares the value and not its spelling, so the lower-case text matches the upper-case
    // constant.
    EXPECT_EQ(m.id, QUuid::fromString(QLatin1StringView(id)));
    // A negative width is kept as stored; only its size is limited, which the drawable range tests
    // cover.
    EXPECT_EQ(m.lineWidth, -3);
}

TEST(Annotation, CanPointOnlyForTextAndCounters)
{
    // Default shapes are enough, since both answers depend only on which case is held. The list is
    // kept by hand, so a new shape has to be added here to be checked.
    const Shape shapes[] = {
        Shape::Arrow{}, Shape::Line{}, Shape::Rectangle{}, Shape::Ellipse{}, Shape::Pencil{}, Shape::Highlighter{},
        Shape::Text{}, Shape::Counter{}, Shape::Redact{}, Shape::Spotlight{}, Shape::Magnifier{},
    };
    for (const Shape& shape : shapes) {
        const Annotation m{QUuid::createUuid(), shape, rgba::red, 2};
        EXPECT_EQ(m.canPoint(), shape.is<Shape::Text>() || shape.is<Shape::Counter>()) << shape.caseName().data();
        EXPECT_EQ(m.isCounter(), shape.is<Shape::Counter>()) << shape.caseName().data();
    }
}

TEST(Annotation, ANumberThatIsNotFiniteCannotBeWritten)
{
    Annotation m{QUuid::createUuid(), Shape::Line{{0, 0}, {1, 1}}, rgba::red, 2};
    // Shows that the untouched mark can be written, so a failure below is caused by the change and
    // nothing else.
    ASSERT_TRUE(m.toJson());
    // JSON has no number for NaN or infinity, so writing must fail wherever one sits: in the mark
    // itself, its color, its pointer or its shape. The lambdas capture nothing, which lets them
    // convert to one function pointer type and share a list.
    for (auto change : std::initializer_list<void (*)(Annotation&)>{
             [](Annotation& a) { a.lineWidth = std::nan(""); },
             [](Annotation& a) { a.color.alpha = std::numeric_limits<double>::infinity(); },
             [](Annotation& a) { a.pointer = Pointer{{std::nan(""), 0}, PointerKind::arrow}; },
             [](Annotation& a) { a.shape = Shape::Counter{{0, std::nan("")}, 1}; },
         }) {
        Annotation broken = m;
        change(broken);
        EXPECT_FALSE(broken.toJson());
    }
}

TEST(Annotation, RandomMarksRoundTripThroughStoredText)
{
    RandomMarks marks(19);
    for (int i = 0; i < 500; ++i) {
        const Annotation original = marks.next();
        const auto written = original.toJson();
        ASSERT_TRUE(written);
        // Going through text, and not just through the object, also tests that doubles keep their
        // exact value and strings their escapes.
        const QByteArray text = QJsonDocument(written.value()).toJson(QJsonDocument::Compact);
        const auto back = Annotation::fromJson(QJsonDocument::fromJson(text).object());
        ASSERT_TRUE(back) << text.constData();
        EXPECT_EQ(back.value(), original) << text.constData();
        // Equal marks must hash alike, or a QHash or QSet would fail to find a mark that was read
        // back.
        EXPECT_EQ(qHash(back.value()), qHash(original)) << text.constData();
    }
}

TEST(Annotation, EqualityCoversEveryFieldAndSignedZeros)
{
    const Annotation base{QUuid::createUuid(), Shape::Line{{0, 0}, {1, 1}}, rgba::red, 0.0};
    Annotation negativeZero = base;
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken over the raw bytes
    // would break the rule that equal marks have equal hashes.
    negativeZero.lineWidth = -0.0;
    EXPECT_EQ(base, negativeZero);
    EXPECT_EQ(qHash(base), qHash(negativeZero));
    Annotation other = base;
    // An unset smoothing differs from one explicitly set to normal. The copy is reset to base
    // before each further change, so each inequality rests on one field.
    other.smoothing = StrokeSmoothing::normal;
    EXPECT_NE(base, other);
    other = base;
    other.pointer = Pointer{{0, 0}, PointerKind::arrow};
    EXPECT_NE(base, other);
    other = base;
    other.color = rgba::red.withAlpha(0.99);
    EXPECT_NE(base, other);
}
