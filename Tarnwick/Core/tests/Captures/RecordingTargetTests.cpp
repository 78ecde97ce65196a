/*
 * Checks that a recording target, which holds an area, a window or a display, reports its name,
 * display and frame from whichever it holds, and that equality and hashing follow both the case
 * and its payload. The tests share two displays and one window as constants.
 */
#include "Tarnwick/Core/Captures/RecordingTarget.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

const DisplayInfo laptop{1, GlobalRect(0, 0, 1512, 982), 2, 0};
// Starts at x = 1512, where laptop ends, so the area at x = 1600 used below lies on this display
// and not on laptop.
const DisplayInfo external{2, GlobalRect(1512, 0, 1920, 1080), 1, 0};
const WindowInfo editor{77, GlobalRect(100, 120, 640, 480), 300, QStringLiteral("Editor"), QStringLiteral("Notes")};

} // namespace

TEST(RecordingTarget, EachCaseGivesItsDisplayAndFrame)
{
    struct Case {
        RecordingTarget target;
        QString name;
        std::optional<DisplayInfo> display;
        GlobalRect frame;
    };
    // A window's frame comes from the window itself, so it is known even when its display is
    // std::nullopt.
    const Case cases[] = {
        {{RecordingTarget::Area{GlobalRect(1600, 10, 300, 200), external}}, "area", external, GlobalRect(1600, 10, 300, 200)},
        {{RecordingTarget::Window{editor, laptop}}, "window", laptop, editor.frame},
        {{RecordingTarget::Window{editor, std::nullopt}}, "window", std::nullopt, editor.frame},
        {{RecordingTarget::Display{external}}, "display", external, external.frame},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.target.caseName(), c.name);
        EXPECT_EQ(c.target.display(), c.display) << qPrintable(c.name);
        EXPECT_EQ(c.target.frame(), c.frame) << qPrintable(c.name);
    }
}

TEST(RecordingTarget, EqualOnlyForTheSameCaseWithEqualPayloads)
{
    const RecordingTarget wholeDisplay{RecordingTarget::Display{laptop}};
    // Built to agree with wholeDisplay in both display and frame, so only the case can make the
    // two unequal.
    const RecordingTarget areaOfWholeDisplay{RecordingTarget::Area{laptop.frame, laptop}};
    EXPECT_NE(wholeDisplay, areaOfWholeDisplay) << "same display and frame, other case";
    EXPECT_EQ(wholeDisplay, (RecordingTarget{RecordingTarget::Display{laptop}}));
    EXPECT_EQ(qHash(wholeDisplay), qHash(RecordingTarget{RecordingTarget::Display{laptop}}));

    const RecordingTarget known{RecordingTarget::Window{editor, laptop}};
    const RecordingTarget unknown{RecordingTarget::Window{editor, std::nullopt}};
    EXPECT_NE(known, unknown);
    EXPECT_EQ(unknown, (RecordingTarget{RecordingTarget::Window{editor, std::nullopt}}));
    EXPECT_EQ(qHash(unknown), qHash(RecordingTarget{RecordingTarget::Window{editor, std::nullopt}}));
}
