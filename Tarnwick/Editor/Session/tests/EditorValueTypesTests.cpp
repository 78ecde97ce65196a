/*
 * Checks the plain values an editor session is built on: tools with their names, keys and marks,
 * the picture tools, crop ratios, notices and size levels. The tests need no session and no store,
 * so they don't depend on each other. Loops over allCases pick up a new tool by themselves, while
 * the table of styled tools has to be extended by hand.
 */
#include "Tarnwick/Editor/Session/CropRatio.h"
#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/Editor/Session/PictureNotice.h"
#include "Tarnwick/Editor/Session/PictureTool.h"
#include "Tarnwick/Editor/Session/SizeLevel.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace tarnwick {
namespace {

using namespace tarnwick::testing;

TEST(EditorToolTest, RawValuesAreCaseNamesAndMatchExactly)
{
    EXPECT_EQ(fromRawValue<EditorTool>(u"filledRectangle"), EditorTool::filledRectangle);
    // Lookup is by exact spelling. A capital letter is enough to miss, and so is a longer word
    // that merely begins with a tool's name.
    EXPECT_EQ(fromRawValue<EditorTool>(u"Arrow"), std::nullopt);
    EXPECT_EQ(fromRawValue<EditorTool>(u"arrowStyle"), std::nullopt);
    for (const EditorTool tool : allCases<EditorTool>())
        EXPECT_EQ(fromRawValue<EditorTool>(rawValue(tool)), tool);
}

TEST(EditorToolTest, KeysAreUniqueAndFindTheirTool)
{
    struct Case {
        const char16_t* key;
        std::optional<EditorTool> tool;
    };
    // The rows without a tool cover an unused letter, the capital of a used one, an empty key and
    // a used letter typed twice.
    const Case cases[] = {{u"f", EditorTool::filledRectangle}, {u"k", EditorTool::crop}, {u"v", EditorTool::select},
                          {u"p", EditorTool::redact},          {u"x", std::nullopt},     {u"V", std::nullopt},
                          {u"", std::nullopt},                 {u"ff", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(editorTools::forKey(QStringView(c.key)), c.tool) << QString::fromUtf16(c.key).toStdString();
    std::set<QChar> keys;
    for (const EditorTool tool : allCases<EditorTool>())
        keys.insert(editorTools::key(tool));
    // A set drops repeated keys, so the sizes match only when no two tools share one.
    EXPECT_EQ(keys.size(), allCases<EditorTool>().size());
    EXPECT_EQ(editorTools::title(EditorTool::redact), QStringLiteral("Hide"));
}

TEST(EditorToolTest, EveryMarkHasAnOwnerThatIsNeitherSelectNorCrop)
{
    // One tool or the other owns a rectangle depending on its filled flag alone.
    EXPECT_EQ(editorTools::owning(rectangleMark({0, 0, 5, 5}, true)), EditorTool::filledRectangle);
    EXPECT_EQ(editorTools::owning(rectangleMark({0, 0, 5, 5}, false)), EditorTool::rectangle);
    EXPECT_EQ(editorTools::owning(mark(Shape::Spotlight{{0, 0, 5, 5}})), EditorTool::spotlight);
    EXPECT_EQ(editorTools::owning(mark(Shape::Highlighter{{{0, 0}, {4, 4}}})), EditorTool::highlighter);
    EXPECT_EQ(editorTools::owning(mark(Shape::Redact{{0, 0, 5, 5}, RedactMode::blur})), EditorTool::redact);
    EXPECT_EQ(editorTools::owning(mark(Shape::Magnifier{{0, 0, 5, 5}, {9, 9, 20, 20}})), EditorTool::magnifier);
    const std::pair<EditorTool, bool> styled[] = {
        {EditorTool::select, false},   {EditorTool::arrow, true},     {EditorTool::line, true},
        {EditorTool::rectangle, true}, {EditorTool::filledRectangle, true}, {EditorTool::ellipse, true},
        {EditorTool::text, true},      {EditorTool::pencil, true},    {EditorTool::highlighter, true},
        {EditorTool::counter, true},   {EditorTool::redact, true},    {EditorTool::spotlight, false},
        {EditorTool::magnifier, true}, {EditorTool::crop, false},
    };
    // Stops before the loop when a tool has been added without a row here, which would otherwise
    // go untested.
    ASSERT_EQ(std::size(styled), allCases<EditorTool>().size());
    for (const auto& [tool, style] : styled) {
        EXPECT_EQ(editorTools::hasStyle(tool), style) << rawValue(tool).toStdString();
        // Both functions are held to the same column, so a tool with a style must also use the
        // colour.
        EXPECT_EQ(editorTools::usesColor(tool), style) << rawValue(tool).toStdString();
    }
}

TEST(EditorValueTypesTest, PictureToolsCropRatiosAndNotices)
{
    EXPECT_EQ(pictureTools::forKey(u"i"), PictureTool::eyedropper);
    EXPECT_EQ(pictureTools::forKey(u"m"), PictureTool::select);
    EXPECT_EQ(pictureTools::forKey(u"s"), std::nullopt);
    EXPECT_EQ(cropRatios::value(CropRatio::original, {1200, 800}), 1.5);
    // A height of zero has no ratio, so the answer is empty instead of a division by zero.
    EXPECT_EQ(cropRatios::value(CropRatio::original, {1200, 0}), std::nullopt);
    EXPECT_EQ(cropRatios::value(CropRatio::free, {1200, 800}), std::nullopt);
    // 16 / 9 is 1.777778. The square size passed in would give 1, so a named ratio doesn't depend
    // on the picture.
    EXPECT_NEAR(*cropRatios::value(CropRatio::sixteenNine, {1, 1}), 1.777778, 1e-6);
    EXPECT_EQ(fromRawValue<CropRatio>(u"nineSixteen"), CropRatio::nineSixteen);
    // Failure notices compare by their text too, which lets other tests tell which action failed.
    EXPECT_NE(PictureNotice::failed(QStringLiteral("Copy picture")), PictureNotice::failed(QStringLiteral("Paste picture")));
    EXPECT_EQ(PictureNotice::copied(), PictureNotice::copied());
}

TEST(SizeLevelTest, NearestLevelsStepsAndStoredForm)
{
    EXPECT_EQ(sizeLevels::nearestFontSize(16), SizeLevel::extraSmall);
    EXPECT_EQ(sizeLevels::nearestFontSize(21), SizeLevel::small);
    // Sizes beyond either end of the scale take the outermost level.
    EXPECT_EQ(sizeLevels::nearestFontSize(100), SizeLevel::extraLarge);
    EXPECT_EQ(sizeLevels::nearestLineWidth(6.5), SizeLevel::small);
    EXPECT_EQ(sizeLevels::nearestLineWidth(40), SizeLevel::extraLarge);
    EXPECT_EQ(sizeLevels::nearestLineWidth(0), SizeLevel::extraSmall);
    // Stepping stops at the ends and doesn't wrap round.
    EXPECT_EQ(sizeLevels::smaller(SizeLevel::extraSmall), SizeLevel::extraSmall);
    EXPECT_EQ(sizeLevels::larger(SizeLevel::extraLarge), SizeLevel::extraLarge);
    EXPECT_EQ(sizeLevels::larger(SizeLevel::small), SizeLevel::medium);
    // Levels are stored as whole numbers from 0 to 4. Numbers past the end, fractions and digits
    // held as text are refused, not rounded or converted.
    EXPECT_EQ(sizeLevels::fromJson(4), SizeLevel::extraLarge);
    EXPECT_EQ(sizeLevels::fromJson(5), std::nullopt);
    EXPECT_EQ(sizeLevels::fromJson(2.5), std::nullopt);
    EXPECT_EQ(sizeLevels::fromJson(QStringLiteral("2")), std::nullopt);
}

} // namespace
} // namespace tarnwick
