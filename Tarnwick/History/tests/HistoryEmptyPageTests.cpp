// The history window's content as the user sees it on screen.
#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryView.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "tests/support/RunUntil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// Two screenshots, nothing opened; shown in a window of its own.
struct EmptyPageFixture : ::testing::Test {
    // Starting the model asks the library for a listing, which answerLast then answers; the other
    // way round there would be nothing to answer. Two items stay in the history throughout, so an
    // empty page can only come from a search or a filter that hides them.
    void SetUp() override
    {
        model.start();
        library.answerLast({historyItem(QStringLiteral("2026-12-10T11:00:00Z")),
                            historyItem(QStringLiteral("2026-12-10T10:00:00Z"))});
        ASSERT_TRUE(runUntil([&] { return model.items().size() == 2; }));
        view.resize(700, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The empty page's title where the screen shows it: visible, and drawn in its own colour.
    bool titleOnScreen(const QString& text)
    {
        const auto* title = view.findChild<QLabel*>(QStringLiteral("historyEmptyTitle"));
        if (!title || !title->isVisible() || title->text() != text)
            return false;
        // The label's rectangle in the view's coordinates. A title laid out partly outside the
        // view, or with no area, counts as not shown.
        const QRect inView(title->mapTo(&view, QPoint()), title->size());
        if (!view.rect().contains(inView) || inView.isEmpty())
            return false;
        const QPoint global = view.mapToGlobal(inView.topLeft());
        // Window 0 is the screen itself, so this reads what is displayed, not what the label would
        // paint if asked to.
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, global.x(), global.y(), inView.width(), inView.height())
                                 .toImage();
        const QRgb ink = title->palette().color(QPalette::WindowText).rgb();
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                // The mask drops alpha and compares red, green and blue only. One exact match is
                // enough, since smoothed glyph edges blend into the background.
                if ((shown.pixel(x, y) & 0xffffff) == (ink & 0xffffff))
                    return true;
            }
        }
        return false;
    }

    FakeHistoryLibrary library;
    FakeDesktop desktop;
    HistoryModel model{library, std::make_unique<HistoryPreviews>(
                                    [](const CaptureItem&, int) { return std::optional<QImage>(QImage(8, 6, QImage::Format_ARGB32)); },
                                    100),
                       [] { return QTimeZone(3600); }};
    HistoryActions actions{library, desktop, [](const AppAction&) {}};
    HistoryView view{model, actions};
};

} // namespace

TEST_F(EmptyPageFixture, ASearchWithoutMatchesAndAFilterWithNothingShowTheirEmptyPage)
{
    QLineEdit& search = view.searchField();
    search.setFocus();
    // Keys go through the field, not setQuery, so its link to the model is tested too. Neither
    // item's app name, Files, contains zzz.
    QTest::keyClicks(&search, QStringLiteral("zzz"));
    EXPECT_TRUE(runUntil([&] { return titleOnScreen(QStringLiteral("Nothing found")); })) << "a blank window";

    // With the search cleared, only the filter can hide the items: both have the mode area, not
    // import.
    model.setQuery(QString());
    view.filterButtons().button(int(HistoryFilter::opened))->click();
    EXPECT_TRUE(runUntil([&] { return titleOnScreen(QStringLiteral("No opened images yet")); })) << "a blank window";
}
