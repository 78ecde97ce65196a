#include "Tarnwick/QuickAccess/tests/QuickAccessFakes.h"

#include "Tarnwick/Core/ImageEncoder.h"
#include "tests/support/CapturedLog.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace tarnwick::testing {
namespace {

// Room for three normal cards: (500 - 32 + 10) / 156 = 3.06.
const GlobalRect threeCards{100, 50, 1000, 500};

CaptureItem item(int n, std::optional<quint32> display = 1)
{
    CaptureItem made;
    made.record.id = QUuid::createUuid();
    made.record.scale = n;
    made.displayID = display;
    return made;
}

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        settings.changeQuickAccess([](QuickAccessSettings& s) { s.autoCloseSeconds = 10; });
    }

    QuickAccessController::CardFactory factory()
    {
        return [this](const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size) {
            auto card = std::make_unique<FakeCard>(item, thumbnail, size);
            made.push_back(card.get());
            return card;
        };
    }

    FakeCard* cardOf(const CaptureItem& item) const
    {
        return static_cast<FakeCard*>(controller.card(item.id()).get());
    }
    QList<QUuid> ids(std::initializer_list<CaptureItem> items) const
    {
        QList<QUuid> list;
        for (const CaptureItem& i : items)
            list.append(i.id());
        return list;
    }
    void settle() { QCoreApplication::processEvents(); }

    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    FakeLibrary library;
    GlobalRect visible = threeCards;
    std::vector<std::optional<quint32>> framesAskedFor;
    std::vector<FakeCard*> made;
    QuickAccessController controller{library, settings, factory(), [this](std::optional<quint32> display) {
                                         framesAskedFor.push_back(display);
                                         return visible;
                                     }};
};

TEST_F(ControllerTest, CardsStackInTheChosenCornerNewestNearest)
{
    struct Case {
        QuickAccessSettings::Corner corner;
        bool large;
        double x;
    };
    for (const Case& c : {Case{QuickAccessSettings::Corner::bottomLeft, false, 116},
                          Case{QuickAccessSettings::Corner::bottomRight, false, 1100 - 16 - 220},
                          Case{QuickAccessSettings::Corner::bottomRight, true, 1100 - 16 - 300}}) {
        controller.perform(QuickAccessCommand::closeAll());
        settings.changeQuickAccess([&](QuickAccessSettings& s) {
            s.corner = c.corner;
            s.isLarge = c.large;
        });
        visible = GlobalRect{100, 50, 1000, 1000};
        const CaptureItem a = item(1), b = item(2);
        controller.show(a, std::nullopt);
        controller.show(b, std::nullopt);
        const Size size = c.large ? QuickAccessController::largeCardSize : QuickAccessController::normalCardSize;
        const double bottom = 1050 - 16 - size.height;
        EXPECT_EQ(cardOf(b)->presentedAt, GlobalRect(c.x, bottom, size.width, size.height));
        EXPECT_EQ(cardOf(b)->presentedCorner, c.corner);
        EXPECT_EQ(cardOf(a)->frame(), GlobalRect(c.x, bottom - size.height - 10, size.width, size.height));
        EXPECT_EQ(cardOf(b)->size, size);
    }
}

TEST_F(ControllerTest, AFourthCardEvictsTheOldestRestorably)
{
    const CaptureItem a = item(1), b = item(2), c = item(3), d = item(4);
    for (const CaptureItem& i : {a, b, c, d})
        controller.show(i, std::nullopt);
    EXPECT_EQ(controller.stack().open(), ids({d, c, b}));
    ASSERT_EQ(made.size(), 4u);
    EXPECT_TRUE(made[0]->dismissed);
    EXPECT_EQ(made[0]->dismissedLeft, std::nullopt);
    EXPECT_TRUE(controller.canRestore());

    controller.perform(QuickAccessCommand::restoreLast());
    EXPECT_EQ(controller.stack().open(), ids({a, d, c}));
    EXPECT_TRUE(made[1]->dismissed);
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(made[4]->item(), a);
    EXPECT_EQ(made[4]->presentedAt, GlobalRect(116, 550 - 16 - 146, 220, 146));
}

TEST_F(ControllerTest, CloseAllRestoresOldestFirstAndOnlyTheLastTen)
{
    const CaptureItem a = item(1), b = item(2), c = item(3);
    for (const CaptureItem& i : {a, b, c})
        controller.show(i, std::nullopt);
    controller.perform(QuickAccessCommand::closeAll());
    EXPECT_FALSE(controller.hasCards());
    for (const CaptureItem& expected : {a, b, c}) {
        controller.perform(QuickAccessCommand::restoreLast());
        EXPECT_EQ(made.back()->item(), expected);
    }

    controller.perform(QuickAccessCommand::closeAll());
    std::vector<CaptureItem> items;
    for (int n = 0; n < 11; ++n) {
        items.push_back(item(n));
        controller.show(items.back(), std::nullopt);
        controller.close(items.back().id());
    }
    QList<QUuid> lastTen;
    for (int n = 10; n >= 1; --n)
        lastTen.append(items[n].id());
    EXPECT_EQ(controller.stack().recentlyClosed(), lastTen);
    controller.perform(QuickAccessCommand::restoreLast());
    EXPECT_EQ(made.back()->item(), items[10]);
}

TEST_F(ControllerTest, ASecondCardForAnOpenCaptureIsNotMade)
{
    const CaptureItem a = item(1);
    controller.show(a, std::nullopt);
    controller.show(a, std::nullopt);
    EXPECT_EQ(made.size(), 1u);
    controller.perform(QuickAccessCommand::closeAll());
    for (FakeCard* card : made)
        EXPECT_TRUE(card->dismissed) << "a card left on screen";
}

TEST_F(ControllerTest, HidingNeedsACardAndANewCaptureShowsAllAgain)
{
    controller.perform(QuickAccessCommand::toggleVisibility());
    EXPECT_FALSE(controller.isHidden());

    const CaptureItem a = item(1), b = item(2);
    controller.show(a, std::nullopt);
    controller.perform(QuickAccessCommand::toggleVisibility());
    EXPECT_TRUE(controller.isHidden());
    EXPECT_FALSE(cardOf(a)->shown);
    controller.show(b, std::nullopt);
    EXPECT_FALSE(controller.isHidden());
    EXPECT_TRUE(cardOf(a)->shown);
    EXPECT_TRUE(cardOf(b)->shown);
}

TEST_F(ControllerTest, ScreenChangeClosesWhatNoLongerFitsAndMovesTheRest)
{
    visible = GlobalRect{0, 0, 1000, 1000};
    const CaptureItem a = item(1), b = item(2), c = item(3);
    for (const CaptureItem& i : {a, b, c})
        controller.show(i, std::nullopt);
    visible = GlobalRect{0, 0, 800, 300};  // one card
    controller.screensChanged();
    EXPECT_EQ(controller.stack().open(), ids({c}));
    EXPECT_EQ(controller.stack().recentlyClosed(), ids({a, b}));
    EXPECT_EQ(cardOf(c)->frame(), GlobalRect(16, 300 - 16 - 146, 220, 146));
}

TEST_F(ControllerTest, TheCountdownClosesRestorablyWithTheSettingsTime)
{
    const CaptureItem a = item(1);
    controller.show(a, std::nullopt);
    FakeCard* card = made.back();
    EXPECT_EQ(card->autoCloseSeconds, 10);
    EXPECT_TRUE(card->counting);
    card->onFire();
    EXPECT_TRUE(card->dismissed);
    EXPECT_TRUE(controller.canRestore());
}

TEST_F(ControllerTest, AShareFileSetMeanwhileStays)
{
    library.held = true;
    const CaptureItem a = item(1), b = item(2);
    controller.show(a, std::nullopt);
    controller.show(b, std::nullopt);
    const QUrl saved = QUrl::fromLocalFile(QStringLiteral("/saved/mine.png"));
    cardOf(a)->setShareFile(saved);
    library.release();
    for (int i = 0; i < 50 && !cardOf(b)->shareFile(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(cardOf(a)->shareFile(), saved);
    EXPECT_EQ(cardOf(b)->shareFile(), QUrl::fromLocalFile(QStringLiteral("/shared/") + b.id().toString()));
}

TEST_F(ControllerTest, SaveAllSavesOnlyUnsavedCardsAndAFailureKeepsTheCard)
{
    CaptureItem saved = item(1);
    saved.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/old.png")));
    const CaptureItem a = item(2), b = item(3);
    for (const CaptureItem& i : {saved, a, b})
        controller.show(i, std::nullopt);
    controller.perform(QuickAccessCommand::saveAll());
    settle();
    ASSERT_EQ(library.saves.size(), 2u);
    EXPECT_EQ(library.saves[0], b);
    EXPECT_EQ(library.saves[1], a);
    EXPECT_TRUE(cardOf(a)->item().isSaved());
    EXPECT_EQ(cardOf(a)->shareFile(), cardOf(a)->item().savedURL());

    const CaptureItem c = item(4);
    controller.show(c, std::nullopt);
    library.saveFails = true;
    CapturedLog log;
    controller.save(c.id());
    settle();
    EXPECT_FALSE(cardOf(c)->item().isSaved());
    EXPECT_FALSE(cardOf(c)->dismissed);
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("[quickAccess] Save failed")))
        << log.lines().join('\n').toStdString();
}

TEST_F(ControllerTest, ShowCommandLoadsTheStoredThumbnailOnlyForAClosedCapture)
{
    const QString path = QDir::tempPath() + QStringLiteral("/card-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    QImage picture(1600, 400, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    CaptureItem stored = item(1, std::nullopt);
    stored.historyURL = QUrl::fromLocalFile(path);

    controller.perform(QuickAccessCommand::show(stored));
    for (int i = 0; i < 100 && made.empty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(made[0]->thumbnail());
    EXPECT_EQ(made[0]->thumbnail()->size(), QSize(800, 200));
    EXPECT_EQ(framesAskedFor.back(), std::nullopt);

    controller.perform(QuickAccessCommand::show(stored));
    QTest::qWait(100);
    EXPECT_EQ(made.size(), 1u);
    QFile::remove(path);
}

} // namespace
} // namespace tarnwick::testing
