// The painted grid as assistive tools and tooltips see it.
#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryGrid.h"
#include "Tarnwick/History/HistoryMenu.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryTile.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "tests/support/RunUntil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// Three captures of one day: a recording whose file cannot be read, a saved picture and a
// picture neither saved nor damaged, newest first.
struct GridFixture : ::testing::Test {
    void SetUp() override
    {
        CaptureItem broken = historyItem(QStringLiteral("2026-12-10T12:00:00Z"), QStringLiteral("recording"),
                                         QStringLiteral("unreadable"));
        // Rounded to whole seconds in the tile's text: 59.5 becomes 1:00, the carry into minutes
        // included.
        broken.record.duration = 59.5;
        CaptureItem saved = historyItem(QStringLiteral("2026-12-10T11:00:00Z"));
        saved.record.savedFile = QStringLiteral("/home/user/Pictures/a.png");
        const CaptureItem plain = historyItem(QStringLiteral("2026-12-10T10:00:00Z"), QStringLiteral("area"), {});
        items = {broken, saved, plain};
        // The reload asks for the listing that answerLast answers. The model is not started, so it
        // does not follow later changes of the library.
        model.reload();
        library.answerLast(items);
        ASSERT_TRUE(runUntil([&] { return model.items() == items; }));
        grid.resize(700, 500);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // The fixture asks for no preview itself; it waits until the failed decode is known, which
        // the warning sign's tooltip depends on.
        ASSERT_TRUE(runUntil([&] { return model.previews().isUnreadable(broken.id()); }));
        ASSERT_EQ(grid.tileCount(), 3);
    }
    // The tooltip belongs to the application, not to the grid, and one left open would still be
    // visible to the next test.
    void TearDown() override { QToolTip::hideText(); }

    // Dereferences without a check, so the index must be below tileCount(), which is 3 after
    // SetUp.
    QRect tileRect(qsizetype index) { return grid.tile(index)->rect; }
    // Asks for the tooltip at a point of the viewport as a resting pointer does.
    void hover(QPointF point)
    {
        const QPoint at = point.toPoint();
        QHelpEvent event(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        // Sent straight to the viewport, so neither a real pointer nor the hover delay is
        // involved.
        QCoreApplication::sendEvent(grid.viewport(), &event);
    }
    bool showsToolTip(const QString& text)
    {
        return runUntil([&] { return QToolTip::isVisible() && QToolTip::text() == text; });
    }

    FakeHistoryLibrary library;
    HistoryModel model{library,
                       std::make_unique<HistoryPreviews>(
                           [](const CaptureItem& item, int) -> std::optional<QImage> {
                               if (item.record.appName == QStringLiteral("unreadable"))
                                   return std::nullopt;
                               return QImage(8, 6, QImage::Format_ARGB32);
                           },
                           240),
                       [] { return QTimeZone(3600); }};
    QList<CaptureItem> items;
    HistoryGrid grid{model};
};

// Formats through the default locale, so expected texts hold with 12-hour and 24-hour clocks
// alike.
QString shortTime(int hour)
{
    return QLocale().toString(QTime(hour, 0), QLocale::ShortFormat);
}

} // namespace

// Walks the accessible children against the painted tiles, then keeps one child while the
// selection and the search change beneath it.
TEST_F(GridFixture, EveryTileIsAButtonWithItsTextsSelectedWithItsItemAndItsPressOpensIt)
{
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->childCount(), 3);
    // The model's zone is UTC+1, so 12:00, 11:00 and 10:00 UTC read 13, 12 and 11. Parts a capture
    // lacks are left out: only the recording has a duration, only the second is Saved, and the
    // last has no app.
    const QStringList names{
        QStringLiteral("1:00, ") + shortTime(13) + QStringLiteral(", unreadable, 800 × 600"),
        shortTime(12) + QStringLiteral(", Files, Saved, 800 × 600"),
        shortTime(11) + QStringLiteral(", 800 × 600"),
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* tile = access->child(i);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->role(), QAccessible::Button);
        EXPECT_EQ(tile->text(QAccessible::Name), names[i]);
        // Accessible rectangles are in screen coordinates and tile rectangles in the viewport's,
        // hence the shift by the viewport's origin.
        EXPECT_EQ(tile->rect(), tileRect(i).translated(grid.viewport()->mapToGlobal(QPoint(0, 0))));
        // Hit testing and index lookup must lead back to the very object child(i) gave, as
        // pointers are compared.
        EXPECT_EQ(access->childAt(tile->rect().center().x(), tile->rect().center().y()), tile);
        EXPECT_EQ(access->indexOfChild(tile), i);
    }

    QAccessibleInterface* saved = access->child(1);
    EXPECT_FALSE(saved->state().selected);
    // The interface fetched before the change must report the new state, so it has to look the
    // selection up when asked.
    model.setSelection({items[1].id(), items[2].id()});
    EXPECT_TRUE(saved->state().selected);
    EXPECT_FALSE(access->child(0)->state().selected);

    // The press opens the item, as a double-click does.
    QList<QUuid> opened;
    QObject::connect(&grid, &HistoryGrid::openRequested, &grid, [&](const CaptureItem& item) { opened.append(item.id()); });
    ASSERT_NE(saved->actionInterface(), nullptr);
    ASSERT_EQ(saved->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    saved->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, QList<QUuid>{items[1].id()});

    // A search that leaves one tile: the elements follow, the ones past it are gone.
    model.setQuery(QStringLiteral("unreadable"));
    // Only the recording matches, by its app name, so index 1, which saved stands for, no longer
    // exists.
    ASSERT_TRUE(runUntil([&] { return grid.tileCount() == 1; }));
    EXPECT_EQ(access->childCount(), 1);
    // The pointer is used after its tile has gone, so the interface must still be alive and answer
    // as invalid.
    EXPECT_TRUE(saved->state().invalid);
    saved->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened.size(), 1) << "a gone tile opens nothing";
}

TEST_F(GridFixture, TheWarningSignAndTheSavedMarkExplainThemselvesAndNothingElseDoes)
{
    hover(HistoryTile::warningRect(tileRect(0)).center());
    EXPECT_TRUE(showsToolTip(QStringLiteral("The file cannot be read")));
    hover(HistoryTile::savedRect(tileRect(1), grid.font()).center());
    EXPECT_TRUE(showsToolTip(QStringLiteral("Saved")));
    // The same places on a readable, unsaved picture, and the damaged tile off its sign.
    for (const QPointF point : {HistoryTile::warningRect(tileRect(2)).center(),
                                HistoryTile::savedRect(tileRect(2), grid.font()).center(),
                                QPointF(tileRect(0).topLeft() + QPoint(8, 8))}) {
        // A known tooltip is brought up first; without one, a hidden tooltip after hover(point)
        // would prove nothing.
        hover(HistoryTile::savedRect(tileRect(1), grid.font()).center());
        ASSERT_TRUE(showsToolTip(QStringLiteral("Saved")));
        hover(point);
        EXPECT_TRUE(runUntil([] { return !QToolTip::isVisible(); })) << point.x() << "," << point.y();
    }
}

// The system's zone changes while the window is open; the grid regroups at its next paint, and
// until then whatever the pointer or an assistive tool reaches is the tile shown there.
TEST(HistoryGridZone, BeforeTheRegroupingPaintTheTileUnderThePointerIsTheOneActedOn)
{
    // In UTC: a on the 11th, b and c on the 10th. Two hours east: a and b on the 11th, c on the 10th.
    const CaptureItem a = historyItem(QStringLiteral("2026-12-11T01:00:00Z"));
    const CaptureItem b = historyItem(QStringLiteral("2026-12-10T23:00:00Z"));
    const CaptureItem c = historyItem(QStringLiteral("2026-12-10T20:00:00Z"));
    // The model's zone function reads this variable by reference, so assigning to it is the whole
    // zone change. It is declared before the model so that it outlives it.
    QTimeZone zone = QTimeZone::utc();
    FakeHistoryLibrary library;
    HistoryModel model{library,
                       std::make_unique<HistoryPreviews>(
                           [](const CaptureItem&, int) -> std::optional<QImage> { return QImage(8, 6, QImage::Format_ARGB32); },
                           240),
                       [&] { return zone; }};
    model.reload();
    library.answerLast({a, b, c});
    ASSERT_TRUE(runUntil([&] { return model.items().size() == 3; }));
    HistoryGrid grid{model};
    grid.resize(700, 500);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_TRUE(runUntil([&] { return grid.shownItems().size() == 3; }));
    // Taken while the days are still split by UTC; the later events reuse this point as the place
    // where b was painted.
    const QPoint onB = grid.tileRect(b.id())->center();

    // Delivered at once, so no paint comes between the change and the pointer.
    zone = QTimeZone(2 * 3600);
    ASSERT_EQ(model.days().size(), 2);
    // Asking for the days makes the model regroup, two items now on the 11th. From here on model
    // and painted grid disagree, which is the state under test.
    ASSERT_EQ(model.days()[0].items.size(), 2) << "the model has regrouped";
    ASSERT_EQ(grid.tileCount(), 3);
    for (qsizetype i = 0; i < grid.tileCount(); ++i) {
        const std::optional<HistoryGrid::Tile> tile = grid.tile(i);
        ASSERT_TRUE(tile) << i;
        EXPECT_EQ(grid.itemAt(tile->rect.center())->id(), tile->item.id()) << i;
    }
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_EQ(access->childCount(), 3);
    const QPoint globalB = grid.viewport()->mapToGlobal(onB);
    // The expected text uses UTC, the zone of the last paint: b still reads 23:00, not the 01:00
    // of the new zone.
    EXPECT_EQ(access->childAt(globalB.x(), globalB.y())->text(QAccessible::Name),
              HistoryTile::accessibleText(b, QTimeZone::utc()));

    QMouseEvent press(QEvent::MouseButtonPress, onB, globalB, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &press);
    EXPECT_EQ(model.selection(), QSet<QUuid>{b.id()});

    FakeDesktop desktop;
    HistoryActions actions{library, desktop, [](const AppAction&) { }};
    QObject::connect(&grid, &HistoryGrid::menuRequested, &grid, [&](const CaptureItem& item, const QPoint&) {
        // The menu lives only for this call, so the action is triggered before the pointer frees
        // it. Should no action carry this text, nothing is removed and the wait below fails.
        const std::unique_ptr<QMenu> menu = HistoryMenu::make(item, model, actions, &grid);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Remove from History"))
                action->trigger();
    });
    // The press left b selected. With that cleared, the removal must come from the item under the
    // pointer.
    model.setSelection({});
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onB, globalB);
    QCoreApplication::sendEvent(grid.viewport(), &menu);
    EXPECT_TRUE(runUntil([&] { return !library.removed.isEmpty(); }));
    EXPECT_EQ(library.removed, QList<QUuid>{b.id()});
}
