// The cover tests' main(): an X server of their own with openbox, then the application
// object on it, and a fresh home for each test.
#include "Tarnwick/Platform/tests/X11/PrivateDisplay.h"
#include "tests/support/FreshHome.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// GoogleTest calls OnTestStart() before it builds the fixture and OnTestEnd() after destroying it,
// so the home outlives the fixture's members.
class FreshHomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_home = std::make_unique<brackwen::testing::FreshHome>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_home.reset(); }

    std::unique_ptr<brackwen::testing::FreshHome> m_home;
};

// Looks at the raw arguments, because the display is chosen before InitGoogleTest() parses them.
// Listing runs no test and so can do without an X server.
bool onlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared ahead of the application object and so destroyed after it: the server has to
    // outlast Qt's connection.
    std::unique_ptr<tarnwick::testing::PrivateDisplay> display;
    if (onlyListing(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        display = std::make_unique<tarnwick::testing::PrivateDisplay>(
            tarnwick::testing::PrivateDisplay::Options{{1920, 1080}, true, {}});
        if (!display->failure().isEmpty()) {
            std::fprintf(stderr, "no test display: %s\n", qPrintable(display->failure()));
            return 1;
        }
        // Both variables must be set before QApplication is constructed, as it picks its platform
        // and display then.
        qputenv("DISPLAY", display->name());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest);
    return RUN_ALL_TESTS();
}
