/*
 * Checks how tool settings survive in the user defaults and how styles pass between tools and
 * marks. Store tests mostly write JSON under a key, build a ToolStyleStore on it and see what it
 * makes of odd or partial data. StyleApplier works both ways: style reads a mark into a ToolStyle
 * on top of a base, and apply puts a ToolStyle on a mark. The session's scale enters there, since
 * marks hold pixels and size levels stand for points.
 */
#include "Tarnwick/Editor/Session/StyleApplier.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;
using Keys = ToolStyleStore::Keys;

// Wraps the value in an object under "v", because a JSON document holds an object or an array at
// its top. Text that fails to parse gives an undefined value, not an error, so a typo in a test
// looks like a missing entry.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object().value(QStringLiteral("v"));
}

// Takes the style by value, so the change works on a copy and the caller's style stays as it was.
ToolStyle with(ToolStyle style, auto change)
{
    change(style);
    return style;
}

class ToolStyleStoreTest : public ::testing::Test {
protected:
    // Every store in a test shares these defaults. Building a second store on them shows what
    // would be read after a restart.
    kestrin::UserDefaults defaults;
};

TEST_F(ToolStyleStoreTest, StoredEntriesAreReadFieldByFieldWithFallbacks)
{
    const ToolStyle plain;
    struct Case {
        const char* stored;
        ToolStyle expected;
    };
    // A field that can't be read falls back alone. Line styles are also found under arrowStyle and
    // outlineStyle, where "sketch" means pencil, and a lineStyle of the wrong type gives way to
    // them. A colour without alpha is dropped whole, and a size must be a number from 0 to 4, so 7
    // and "2" both fall back.
    const Case cases[] = {
        // The field fallbacks, not the arrow's initial style.
        {R"({"v": {"size": 4}})", with(plain, [](ToolStyle& s) { s.size = SizeLevel::extraLarge; })},
        {R"({"v": {}})", plain},
        {R"({"v": {"arrowStyle": "dashed"}})", with(plain, [](ToolStyle& s) { s.lineStyle = LineStyle::dashed; })},
        {R"({"v": {"outlineStyle": "sketch"}})", with(plain, [](ToolStyle& s) { s.lineStyle = LineStyle::pencil; })},
        {R"({"v": {"lineStyle": "wavy"}})", plain},
        {R"({"v": {"lineStyle": 3, "outlineStyle": "dashed"}})",
         with(plain, [](ToolStyle& s) { s.lineStyle = LineStyle::dashed; })},
        {R"({"v": {"textStyle": "shadow", "redactMode": "smudge", "smoothing": "lots", "pointerStyle": 1}})",
         with(plain, [](ToolStyle& s) { s.textStyle = TextStyle::plain; })},
        {R"({"v": {"color": {"red": 0, "green": 1, "blue": 0}, "size": 7}})", plain},
        {R"({"v": {"color": {"red": 0, "green": 1, "blue": 0, "alpha": 0.5}, "size": "2", "textStyle": "pill"}})",
         with(plain, [](ToolStyle& s) { s.color = {0, 1, 0, 0.5}, s.textStyle = TextStyle::pill; })},
    };
    for (const Case& c : cases) {
        defaults.setValue(Keys::toolStyles, QJsonObject{{QStringLiteral("arrow"), json(c.stored)}});
        const ToolStyleStore store(defaults);
        EXPECT_EQ(store.style(EditorTool::arrow), c.expected) << c.stored;
        // However little of it can be read, the entry itself is kept.
        EXPECT_EQ(store.styles().size(), 1) << c.stored;
    }
}

TEST_F(ToolStyleStoreTest, OneMemberThatIsNoObjectMakesTheWholeRecordUnreadable)
{
    // The number under "pencil" discards even the readable arrow entry. An unknown tool name with
    // an object under it, as in the next record, is merely skipped.
    defaults.setValue(Keys::toolStyles, json(R"({"v": {"arrow": {"size": 0}, "pencil": 3, "unknownTool": {}}})"));
    EXPECT_TRUE(ToolStyleStore(defaults).styles().isEmpty());

    defaults.setValue(Keys::toolStyles, json(R"({"v": {"arrow": {"size": 0}, "unknownTool": {}}})"));
    const ToolStyleStore store(defaults);
    EXPECT_EQ(store.styles().keys(), QList{EditorTool::arrow});
    EXPECT_EQ(store.style(EditorTool::arrow).size, SizeLevel::extraSmall);
    // A tool with no entry gets its own initial style, here yellow, and not the plain field
    // fallbacks.
    EXPECT_EQ(store.style(EditorTool::highlighter), ToolStyle::initial(EditorTool::highlighter));
    EXPECT_EQ(store.style(EditorTool::highlighter).color, rgba::yellow);

    defaults.setValue(Keys::toolStyles, QStringLiteral("not an object"));
    EXPECT_TRUE(ToolStyleStore(defaults).styles().isEmpty());
}

TEST_F(ToolStyleStoreTest, EraserSizeFallsBackForValuesThatAreNoUsableWidth)
{
    struct Case {
        QJsonValue stored;
        double expected;
    };
    // Any finite number above zero is accepted and the rest become 16. The upper limit of 200 is
    // applied when a session sets the size, not on reading, so 250 comes back unchanged.
    const Case cases[] = {{0, 16},
                          {-3, 16},
                          {std::numeric_limits<double>::infinity(), 16},
                          {std::numeric_limits<double>::quiet_NaN(), 16},
                          {QStringLiteral("20"), 16},
                          {250, 250},
                          {7.5, 7.5}};
    for (const Case& c : cases) {
        defaults.setValue(Keys::eraserSize, c.stored);
        EXPECT_EQ(ToolStyleStore(defaults).eraserSize(), c.expected) << c.stored.toDouble();
    }
}

TEST_F(ToolStyleStoreTest, PictureTextNeedsAllFourKeysAndIsWrittenOnlyWhenItChanges)
{
    const PictureTextStyle fallback;
    EXPECT_EQ(fallback.pointSize, 13);
    // Alignment is missing here, and below the weight has a capital letter. Either one sends the
    // whole style back to the fallback, unlike tool styles, which recover field by field.
    defaults.setValue(Keys::pictureText, json(R"({"v": {"pointSize": 20, "weight": "bold", "color": {"red": 0,
        "green": 0, "blue": 1, "alpha": 1}}})"));
    EXPECT_EQ(ToolStyleStore(defaults).pictureText(), fallback);
    defaults.setValue(Keys::pictureText, json(R"({"v": {"pointSize": 20, "weight": "Bold", "color": {"red": 0,
        "green": 0, "blue": 1, "alpha": 1}, "alignment": "center"}})"));
    EXPECT_EQ(ToolStyleStore(defaults).pictureText(), fallback);

    const PictureTextStyle stored{20, PixelText::Weight::bold, rgba::blue, PixelText::Alignment::center};
    defaults.setValue(Keys::pictureText, stored.toJson());
    ToolStyleStore store(defaults);
    EXPECT_EQ(store.pictureText(), stored);

    // Removing the key behind the store's back reveals whether the setter writes. Setting the
    // style it already holds leaves the key absent, so the comparison is with the value in memory,
    // while a different style is written.
    defaults.remove(Keys::pictureText);
    store.setPictureText(stored);
    EXPECT_FALSE(defaults.contains(Keys::pictureText));
    store.setPictureText(fallback);
    EXPECT_EQ(PictureTextStyle::fromJson(defaults.value(Keys::pictureText)), fallback);
}

TEST_F(ToolStyleStoreTest, DrawingStyleIsAppliedOncePerChange)
{
    ToolStyleStore store(defaults);
    EXPECT_TRUE(store.styles().isEmpty());
    store.apply(DrawingStyle::pencil);
    // Only these tools follow the drawing style. Applying it gives each of them an entry and
    // leaves the others, such as the highlighter, without one.
    const QList<EditorTool> pencilCapable{EditorTool::arrow,   EditorTool::line, EditorTool::rectangle,
                                          EditorTool::filledRectangle, EditorTool::ellipse, EditorTool::text,
                                          EditorTool::pencil,  EditorTool::counter};
    EXPECT_EQ(store.styles().size(), pencilCapable.size());
    for (const EditorTool tool : pencilCapable)
        EXPECT_EQ(store.style(tool).lineStyle, LineStyle::pencil) << rawValue(tool).toStdString();
    EXPECT_FALSE(store.styles().contains(EditorTool::highlighter));
    EXPECT_EQ(defaults.value(Keys::drawingStyle).toString(), QStringLiteral("pencil"));
    EXPECT_EQ(ToolStyleStore(defaults).styles(), store.styles());

    // A hand-made choice survives while the drawing style stays.
    store.setStyle(EditorTool::arrow, with(store.style(EditorTool::arrow), [](ToolStyle& s) {
        s.lineStyle = LineStyle::dashed, s.color = rgba::blue, s.size = SizeLevel::small;
    }));
    // Applying the style already in force does nothing, so the dashed arrow stays.
    store.apply(DrawingStyle::pencil);
    EXPECT_EQ(store.style(EditorTool::arrow).lineStyle, LineStyle::dashed);

    store.apply(DrawingStyle::classic);
    // A real change of drawing style overrides the hand-made line style but leaves the colour and
    // size chosen with it.
    EXPECT_EQ(store.style(EditorTool::arrow).lineStyle, LineStyle::solid);
    EXPECT_EQ(store.style(EditorTool::arrow).color, rgba::blue);
    EXPECT_EQ(store.style(EditorTool::arrow).size, SizeLevel::small);
    EXPECT_EQ(ToolStyleStore(defaults).style(EditorTool::arrow), store.style(EditorTool::arrow));
}

TEST_F(ToolStyleStoreTest, TheCropToolIsNeverStoredAsTheLastTool)
{
    ToolStyleStore store(defaults);
    EXPECT_EQ(store.lastTool(), EditorTool::arrow);
    store.setLastTool(EditorTool::ellipse);
    // Crop is ignored here, so the ellipse set before it stays stored.
    store.setLastTool(EditorTool::crop);
    EXPECT_EQ(defaults.value(Keys::lastTool).toString(), QStringLiteral("ellipse"));
    // The store looks the name up in the defaults again each time, and a name that is no tool
    // gives the arrow.
    defaults.setValue(Keys::lastTool, QStringLiteral("lasso"));
    EXPECT_EQ(store.lastTool(), EditorTool::arrow);
}

TEST(StyleApplierTest, AMarkShowsItsOwnFieldsAndTheBaseForTheRest)
{
    ToolStyle base = ToolStyle::initial(EditorTool::redact);
    base.size = SizeLevel::large;
    base.lineStyle = LineStyle::dashed;
    // A redaction supplies its mode and colour. The size and line style come from the base,
    // although the mark does have a line width.
    const ToolStyle redact = StyleApplier::style(mark(Shape::Redact{{0, 0, 9, 9}, RedactMode::blackout}, rgba::green),
                                                 base, 2);
    EXPECT_EQ(redact.size, SizeLevel::large);
    EXPECT_EQ(redact.lineStyle, LineStyle::dashed);
    EXPECT_EQ(redact.redactMode, RedactMode::blackout);
    EXPECT_EQ(redact.color, rgba::green);

    Annotation text = mark(Shape::Text{{0, 0}, QStringLiteral("hi"), 48, TextStyle::pill});
    text.pointer = Pointer{{50, 50}, PointerKind::line};
    const ToolStyle label = StyleApplier::style(text, ToolStyle::initial(EditorTool::text), 2);
    // 48 pixels at scale 2 are 24 points, which is the medium level.
    EXPECT_EQ(label.size, SizeLevel::medium);
    EXPECT_EQ(label.textStyle, TextStyle::pill);
    EXPECT_EQ(label.pointerStyle, PointerKind::line);
    EXPECT_EQ(label.lineStyle, LineStyle::solid);
}

TEST(StyleApplierTest, EachKindTakesTheFieldsItCarries)
{
    ToolStyle target;
    target.color = rgba::blue;
    target.size = SizeLevel::large;
    target.lineStyle = LineStyle::dashed;
    target.textStyle = TextStyle::outlined;
    target.pointerStyle = PointerKind::tail;
    target.smoothing = StrokeSmoothing::strong;

    const Annotation filled = StyleApplier::apply(target, rectangleMark({0, 0, 9, 9}, true), 2);
    // A filled rectangle has its line style set to solid, whatever the target asks for. The large
    // level is 12 points wide, so 24 pixels at scale 2.
    EXPECT_EQ(filled.lineStyle, LineStyle::solid);
    EXPECT_EQ(filled.lineWidth, 24);
    EXPECT_EQ(StyleApplier::apply(target, rectangleMark({0, 0, 9, 9}), 2).lineStyle, LineStyle::dashed);

    Annotation text = mark(Shape::Text{{0, 0}, QStringLiteral("hi"), 20, TextStyle::plain}, rgba::red, 3);
    text.pointer = Pointer{{50, 50}, PointerKind::arrow};
    const Annotation label = StyleApplier::apply(target, text, 2);
    // For text the level sets the font, 32 points * 2 = 64 pixels, and the line width stays at 3.
    // The pointer changes its kind but keeps its tip, so restyling never moves it.
    EXPECT_EQ(label.shape.as<Shape::Text>()->fontSize, 64);
    EXPECT_EQ(label.shape.as<Shape::Text>()->style, TextStyle::outlined);
    EXPECT_EQ(label.lineWidth, 3);
    EXPECT_EQ(label.pointer->kind, PointerKind::tail);
    EXPECT_EQ(label.pointer->tip, (Point{50, 50}));

    const Annotation highlighter = StyleApplier::apply(target, mark(Shape::Highlighter{{{0, 0}, {5, 5}}}), 1);
    EXPECT_EQ(highlighter.smoothing, StrokeSmoothing::strong);
    // A highlighter takes the smoothing but no line style, even though the target is dashed.
    EXPECT_EQ(highlighter.lineStyle, std::nullopt);

    const Annotation spotlight = mark(Shape::Spotlight{{0, 0, 9, 9}});
    // A spotlight carries none of these fields and comes back unchanged.
    EXPECT_EQ(StyleApplier::apply(target, spotlight, 2), spotlight);

    const Annotation redact = StyleApplier::apply(target, mark(Shape::Redact{{0, 0, 9, 9}}, rgba::black, 7), 2);
    // The size level has no effect on a redaction, so its width stays at 7 while the colour
    // changes.
    EXPECT_EQ(redact.lineWidth, 7);
    EXPECT_EQ(redact.color, rgba::blue);
}

TEST(ToolStyleTest, AdoptingTakesOnlyTheChangedFields)
{
    const ToolStyle mine = with(ToolStyle{}, [](ToolStyle& s) { s.color = rgba::green, s.size = SizeLevel::small; });
    // With no difference between the two styles passed in, nothing is adopted.
    EXPECT_EQ(mine.adopting(ToolStyle{}, ToolStyle{}), mine);
    const ToolStyle to = with(ToolStyle{}, [](ToolStyle& s) { s.size = SizeLevel::large; });
    // The two styles differ in size alone, so only the size moves over. The green stays, although
    // both of them have another colour.
    const ToolStyle adopted = mine.adopting(ToolStyle{}, to);
    EXPECT_EQ(adopted.size, SizeLevel::large);
    EXPECT_EQ(adopted.color, rgba::green);
    EXPECT_EQ(ToolStyle::fromJson(adopted.toJson()), adopted);
}

} // namespace
} // namespace tarnwick
