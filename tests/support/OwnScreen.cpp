/*
 * Decides whether the tests selected for this run need a screen of their own, and brings one up if
 * so. Patterns are registered during static initialisation; later each GoogleTest test name is
 * checked against both those patterns and the run's filter. A single match is enough to start a
 * desktop and redirect this process's environment to it.
 */
#include "tests/support/OwnScreen.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>

namespace brackwen::testing {

namespace {

QByteArrayList& screenReaders()
{
    // Built on first use, so registrations from other source files work whatever order their
    // statics are initialised in.
    static QByteArrayList patterns;
    return patterns;
}

bool matchesAny(const QByteArray& name, const QByteArray& patterns)
{
    // Splitting an empty string gives one empty pattern, which is skipped, so an empty list
    // matches nothing.
    const QList<QByteArray> each = patterns.split(':');
    return std::any_of(each.begin(), each.end(), [&](const QByteArray& pattern) {
        return !pattern.isEmpty() && fnmatch(pattern.constData(), name.constData(), 0) == 0;
    });
}

// GoogleTest's own rule: patterns separated by ':', the ones after a '-' left out, an
// empty positive part meaning every test.
bool selected(const QByteArray& name, const QByteArray& filter)
{
    // "A.*:B.x-A.slow" splits into "A.*:B.x" and "A.slow"; "-A.slow" has an empty positive part
    // and selects all but A.slow.
    const qsizetype dash = filter.indexOf('-');
    const QByteArray positive = dash < 0 ? filter : filter.left(dash);
    const QByteArray negative = dash < 0 ? QByteArray() : filter.mid(dash + 1);
    return (positive.isEmpty() || matchesAny(name, positive)) && !matchesAny(name, negative);
}

} // namespace

bool selectionReadsTheScreen(const QByteArray& filter)
{
    const QByteArray readers = screenReaders().join(':');
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const QByteArray name = QByteArray(suite.name()) + '.' + suite.GetTestInfo(j)->name();
            if (matchesAny(name, readers) && selected(name, filter))
                return true;
        }
    }
    return false;
}

bool readsTheScreen(const char* pattern)
{
    screenReaders().append(pattern);
    return true;
}

ScreenForTests screenForSelectedTests()
{
    if (GTEST_FLAG_GET(list_tests) || !selectionReadsTheScreen(QByteArray::fromStdString(GTEST_FLAG_GET(filter))))
        return {};
    // As large as the shared test display, with a window manager as it has.
    auto desktop = std::make_unique<PrivateDesktop>(PrivateDesktop::Options{.size = QSize(1920, 1080)});
    if (!desktop->failure().isEmpty())
        return {nullptr, QStringLiteral("no screen of their own for the tests that read it: ") + desktop->failure()};
    // Changed only after the desktop is up, so a failure leaves the environment as it was.
    qputenv("DISPLAY", desktop->name());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return {std::move(desktop), {}};
}

} // namespace brackwen::testing
