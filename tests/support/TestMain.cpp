/*
 * Runs a GoogleTest program with the application class chosen at compile time. GoogleTest reads
 * its flags first, since the screen depends on which tests are selected, and a failure to get that
 * screen ends the program with 1 before a test runs.
 */
#include "tests/support/FreshHome.h"
#include "tests/support/OwnScreen.h"

#if defined(BRACKWEN_TEST_APP_Widgets)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(BRACKWEN_TEST_APP_Gui)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Gives each test its own FreshHome. It exists from before the fixture is constructed until after
// it is destroyed.
class FreshHomePerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_home = std::make_unique<brackwen::testing::FreshHome>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_home.reset(); }

    std::unique_ptr<brackwen::testing::FreshHome> m_home;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Before the application object, which stays on the display it starts with.
    const auto screen = brackwen::testing::screenForSelectedTests();
    if (!screen.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(screen.failure));
        return 1;
    }
    TestApplication app(argc, argv);
    // The listener list takes ownership.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest);
    return RUN_ALL_TESTS();
}
