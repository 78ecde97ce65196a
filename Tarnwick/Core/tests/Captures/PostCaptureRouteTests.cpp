/*
 * Checks two static functions that decide what happens after a capture. resolve picks the next
 * route from the follow-up and the after-capture action, and storage turns the follow-up and two
 * flags into a copy and save decision. The tests run tables of inputs and expected results. Among
 * the follow-ups tested, only standard lets the after-capture action choose the route.
 */
#include "Tarnwick/Core/Captures/PostCaptureRoute.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// An empty optional gets its own text, because resolve tells no route at all apart from the route
// named nothing.
std::string name(std::optional<PostCaptureRoute> route)
{
    return route ? route->caseName().toStdString() : std::string("no route");
}

} // namespace

TEST(PostCaptureRoute, StandardFollowsTheAfterCaptureAction)
{
    EXPECT_EQ(PostCaptureRoute::resolve(CaptureFollowUp::standard, AfterCaptureAction::showThumbnail),
              PostCaptureRoute::thumbnail());
    EXPECT_EQ(PostCaptureRoute::resolve(CaptureFollowUp::standard, AfterCaptureAction::openEditor),
              PostCaptureRoute::editor());
    EXPECT_EQ(PostCaptureRoute::resolve(CaptureFollowUp::standard, AfterCaptureAction::nothing),
              PostCaptureRoute::nothing());
}

// Each follow-up here is paired with each after-capture action and must give the same route
// throughout. recognizeText gives std::nullopt, while copy and save give a real route, nothing().
TEST(PostCaptureRoute, OtherFollowUpsIgnoreTheAfterCaptureAction)
{
    struct Case {
        CaptureFollowUp followUp;
        std::optional<PostCaptureRoute> route;
    };
    const Case cases[] = {
        {CaptureFollowUp::pin, PostCaptureRoute::pin()},
        {CaptureFollowUp::recognizeText, std::nullopt},
        {CaptureFollowUp::copy, PostCaptureRoute::nothing()},
        {CaptureFollowUp::save, PostCaptureRoute::nothing()},
        {CaptureFollowUp::annotate, PostCaptureRoute::editor()},
    };
    for (const auto& c : cases) {
        for (const AfterCaptureAction after : allCases<AfterCaptureAction>()) {
            const auto route = PostCaptureRoute::resolve(c.followUp, after);
            EXPECT_EQ(route, c.route) << rawValue(c.followUp).toStdString() << " with "
                                      << rawValue(after).toStdString() << " gave " << name(route);
        }
    }
}

TEST(PostCaptureRoute, StorageTable)
{
    struct Case {
        CaptureFollowUp followUp;
        bool copy;
        bool save;
        CaptureStorage expected;
    };
    // copy and save don't follow the flags: copy with true, true still gives {true, false}. For
    // the other follow-ups listed the result equals the flags, even for recognizeText, which has
    // no route.
    const Case cases[] = {
        {CaptureFollowUp::copy, false, false, {true, false}},
        {CaptureFollowUp::copy, true, true, {true, false}},
        {CaptureFollowUp::save, true, true, {false, true}},
        {CaptureFollowUp::save, false, false, {false, true}},
        {CaptureFollowUp::pin, true, false, {true, false}},
        {CaptureFollowUp::annotate, false, true, {false, true}},
        {CaptureFollowUp::standard, true, true, {true, true}},
        {CaptureFollowUp::standard, false, false, {false, false}},
        {CaptureFollowUp::recognizeText, false, true, {false, true}},
    };
    for (const auto& c : cases) {
        const CaptureStorage storage = PostCaptureRoute::storage(c.followUp, c.copy, c.save);
        EXPECT_EQ(storage, c.expected) << rawValue(c.followUp).toStdString() << " copy=" << c.copy
                                       << " save=" << c.save << " gave copy=" << storage.copy
                                       << " save=" << storage.save;
    }
}
