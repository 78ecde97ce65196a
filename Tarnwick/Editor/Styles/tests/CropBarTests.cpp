// The crop bar: its size read-out, the proportions and its three commands.
#include "Tarnwick/Editor/Styles/PictureBars/CropBar.h"
#include "Tarnwick/Editor/Styles/tests/StylesTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// The 1440 × 900 picture is the number that the read-outs, the ratio fits and the reset below are
// worked out from.
struct CropFixture : StylesFixture {
    CropFixture() : StylesFixture(squarePicture({1440, 900}, Qt::white, {100, 100, 50, 50}, Qt::blue)) { }

    void choose(CropBar& bar, CropRatio ratio)
    {
        // Emits the signal by hand, because QComboBox sends activated for a choice made by the
        // user and not for setCurrentIndex. The combo's own current index is not moved by this.
        bar.proportions()->activated(bar.proportions()->findData(int(ratio)));
    }
};

} // namespace

TEST(CropBar, TheSizeIsTheIntegralCropOrElseTheWholePicture)
{
    struct Case {
        std::optional<Rect> crop;
        const char* text;
    };
    // Fractional crops grow outward to whole pixels. From 10.5, a width of 100 ends at 110.5, so
    // the pixels run from 10 to 111 and give 101; from 10.2, a width of 99.6 ends at 109.8, so 10
    // to 110 gives 100.
    const Case cases[] = {
        {std::nullopt, "1440 × 900 px"},
        {Rect{0, 0, 800, 600}, "800 × 600 px"},
        {Rect{10.5, 10.5, 100, 50}, "101 × 51 px"},
        {Rect{10.2, 0, 99.6, 20}, "100 × 20 px"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(CropBar::sizeText(each.crop, Size{1440, 900}), QString::fromUtf8(each.text));
}

TEST(CropBar, FollowsTheCropAsItIsEdited)
{
    CropFixture f;
    CropBar bar(*f.session);
    f.session->setTool(EditorTool::crop);
    EXPECT_TRUE(runUntil([&] { return bar.sizeLabel()->text() == u"1440 × 900 px"; }));
    f.session->setPendingCrop(Rect{0, 0, 300.5, 200});
    EXPECT_TRUE(runUntil([&] { return bar.sizeLabel()->text() == u"301 × 200 px"; }));
}

TEST(CropBar, ARatioRefitsAtOnceAndFreeOnlyLiftsTheConstraint)
{
    CropFixture f;
    CropBar bar(*f.session);
    f.session->setTool(EditorTool::crop);
    QStringList titles;
    for (int i = 0; i < bar.proportions()->count(); ++i)
        titles.append(bar.proportions()->itemText(i));
    EXPECT_EQ(titles, (QStringList{"Free", "Original", "1:1", "4:3", "3:2", "16:9", "9:16", "4:5"}));
    f.choose(bar, CropRatio::square);
    EXPECT_EQ(f.session->cropRatio(), CropRatio::square);
    // The largest square in 1440 × 900 has a side of 900, and centring it leaves (1440 - 900) / 2
    // = 270 on the left.
    EXPECT_EQ(f.session->pendingCrop(), (Rect{270, 0, 900, 900}));
    f.choose(bar, CropRatio::sixteenNine);
    ASSERT_TRUE(f.session->pendingCrop());
    // In whole pixels, as near the ratio as they come.
    EXPECT_NEAR(f.session->pendingCrop()->height, f.session->pendingCrop()->width * 9 / 16, 1);
    // Kept to show that going back to free clears the ratio but leaves the frame where the last
    // ratio put it.
    const auto fitted = f.session->pendingCrop();
    f.choose(bar, CropRatio::free);
    EXPECT_EQ(f.session->cropRatio(), CropRatio::free);
    EXPECT_EQ(f.session->pendingCrop(), fitted);
}

TEST(CropBar, ResetKeepsTheCropToolWithTheWholePicture)
{
    CropFixture f;
    CropBar bar(*f.session);
    f.session->setTool(EditorTool::crop);
    f.session->setPendingCrop(Rect{10, 10, 100, 100});
    click(bar.resetButton());
    EXPECT_EQ(f.session->tool(), EditorTool::crop);
    // Reset leaves an explicit frame around the whole picture rather than an empty pending crop.
    EXPECT_EQ(f.session->pendingCrop(), (Rect{0, 0, 1440, 900}));
}

TEST(CropBar, CancelLeavesThePictureUncroppedAndCropAppliesIt)
{
    {
        // Cancel and Crop both leave the crop tool, so each gets a session of its own.
        CropFixture f;
        CropBar bar(*f.session);
        f.session->setTool(EditorTool::crop);
        f.session->setPendingCrop(Rect{10, 10, 100, 100});
        click(bar.cancelButton());
        EXPECT_EQ(f.session->tool(), EditorTool::select);
        EXPECT_FALSE(f.session->document().crop);
    }
    {
        CropFixture f;
        CropBar bar(*f.session);
        f.session->setTool(EditorTool::crop);
        f.session->setPendingCrop(Rect{10, 10, 100, 100});
        click(bar.cropButton());
        EXPECT_EQ(f.session->tool(), EditorTool::select);
        EXPECT_EQ(f.session->document().crop, (Rect{10, 10, 100, 100}));
        EXPECT_EQ(f.undoText(), QStringLiteral("Crop"));
    }
}

TEST(CropBar, CropDoesNothingWhileAnotherToolIsOn)
{
    CropFixture f;
    CropBar bar(*f.session);
    f.session->setTool(EditorTool::arrow);
    // Counted after the tool change, so that a difference could come from the click alone.
    const int steps = f.steps();
    click(bar.cropButton());
    EXPECT_EQ(f.session->tool(), EditorTool::arrow);
    EXPECT_EQ(f.steps(), steps);
}
