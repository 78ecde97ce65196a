/*
 * Pins how GeneralSettings is read from and written to JSON. Reading is tolerant: a bad value puts
 * its own field back to the default while the rest of the object is still read, and only a
 * non-object fails as a whole. The cases therefore compare entire records, built from a default
 * one with a single field changed, so that a side effect on another field is noticed too.
 */
#include "Tarnwick/Core/Settings/GeneralSettings.h"

#include "SettingsTestSupport.h"

#include <limits>

using namespace tarnwick;
using namespace tarnwick::settingstest;

namespace {

using G = GeneralSettings;

} // namespace

TEST(GeneralSettings, NonObjectsFailAndTheEmptyObjectIsTheDefault)
{
    expectNonObjectsFail<G>();
    expectReads<G>({{QJsonObject{}, G::defaultValue()}});
    // The other tests use G() as the expected default, so it has to agree with defaultValue().
    EXPECT_EQ(G(), G::defaultValue());
}

TEST(GeneralSettings, DefaultHidesAllButTheEightMostUsedEntries)
{
    MenuItemSet shown;
    for (const MenuItem item : allCases<MenuItem>()) {
        if (!G().hiddenMenuItems.contains(item))
            shown.insert(item);
    }
    // Together the two checks catch a new MenuItem whichever way it falls: hidden, it makes
    // fifteen here; shown, it makes nine below.
    EXPECT_EQ(G().hiddenMenuItems.size(), 14);
    EXPECT_EQ(shown, (MenuItemSet{MenuItem::captureArea, MenuItem::captureWindow, MenuItem::captureScrolling,
                                  MenuItem::recordArea, MenuItem::recognizeText, MenuItem::editLast,
                                  MenuItem::editClipboard, MenuItem::history}));
}

TEST(GeneralSettings, HiddenMenuItemsReading)
{
    const MenuItemSet defaults = G::defaultHiddenMenuItems();
    struct Case {
        QJsonValue stored;
        MenuItemSet expected;
    };
    // An unknown or wrongly cased string is dropped and the rest kept, but one element that is not
    // a string discards the whole array for the defaults. An empty array is a valid choice that
    // hides nothing, which is not the same as a missing key.
    const Case cases[] = {
        {QJsonArray{"captureArea", "noSuchEntry"}, {MenuItem::captureArea}},
        {QJsonArray{}, {}},
        {QJsonArray{"history", "history", "pinLast"}, {MenuItem::history, MenuItem::pinLast}},
        {QJsonArray{"CaptureArea"}, {}},
        {QJsonValue("captureArea"), defaults},
        {QJsonArray{"captureArea", 3}, defaults},
        {QJsonArray{"captureArea", QJsonValue::Null}, defaults},
        {QJsonArray{QJsonArray{"captureArea"}}, defaults},
        {QJsonValue(QJsonValue::Null), defaults},
        {QJsonObject{{"captureArea", true}}, defaults},
    };
    for (const auto& c : cases) {
        const auto read = G::fromJson(QJsonObject{{"hiddenMenuItems", c.stored}});
        ASSERT_TRUE(read) << jsonText(c.stored);
        EXPECT_EQ(read->hiddenMenuItems, c.expected) << jsonText(c.stored);
        EXPECT_EQ(*read, withField(&G::hiddenMenuItems, c.expected)) << jsonText(c.stored);
    }
}

TEST(GeneralSettings, OnboardingStepTakesAnyInteger)
{
    // No range applies, so -3 and the smallest qint64 are kept. A fraction is not rounded, and
    // 1e19 lies above the qint64 maximum of about 9.22e18, so both give the default.
    expectReads<G>({
        {{{"onboardingStep", 4}}, withField(&G::onboardingStep, 4)},
        {{{"onboardingStep", -3}}, withField(&G::onboardingStep, -3)},
        {{{"onboardingStep", std::numeric_limits<qint64>::min()}},
         withField(&G::onboardingStep, std::numeric_limits<qint64>::min())},
        {{{"onboardingStep", 2.5}}, G()},
        {{{"onboardingStep", "4"}}, G()},
        {{{"onboardingStep", QJsonValue::Null}}, G()},
        {{{"onboardingStep", 1e19}}, G()},
    });
}

TEST(GeneralSettings, BooleansAreTolerant)
{
    expectBooleansTolerant<G>({
        {"showMenuBarIcon", &G::showMenuBarIcon},
        {"onboardingFinished", &G::onboardingFinished},
        {"sendErrorReports", &G::sendErrorReports},
        {"errorReportsAsked", &G::errorReportsAsked},
    });
}

TEST(GeneralSettings, WritingAndRoundTrips)
{
    const QSet<QString> keys = keySet({"showMenuBarIcon", "hiddenMenuItems", "onboardingStep", "onboardingFinished",
                                       "sendErrorReports", "errorReportsAsked"});
    EXPECT_EQ(keySet(G().toJson()), keys);

    G changed;
    changed.showMenuBarIcon = false;
    changed.hiddenMenuItems = {MenuItem::toggleThumbnails, MenuItem::captureArea};
    changed.onboardingStep = 7;
    changed.onboardingFinished = true;
    changed.sendErrorReports = true;
    changed.errorReportsAsked = true;
    EXPECT_EQ(keySet(changed.toJson()), keys);
    // The entries were given in the opposite order above, so the written order does not follow
    // insertion and equal settings give equal JSON.
    EXPECT_EQ(changed.toJson().value(u"hiddenMenuItems"), QJsonValue(QJsonArray{"captureArea", "toggleThumbnails"}));

    expectRoundTrip(G());
    expectRoundTrip(changed);
    // The empty set must be written as an empty array; were the key left out, reading would bring
    // back the fourteen defaults.
    expectRoundTrip(withField(&G::hiddenMenuItems, MenuItemSet{}));
}

TEST(GeneralSettings, HashIgnoresTheOrderOfTheSet)
{
    G a = withField(&G::hiddenMenuItems, MenuItemSet{MenuItem::history, MenuItem::pinLast, MenuItem::openFile});
    G b;
    // A new G already hides fourteen entries; without this, b would end with fifteen instead of
    // three.
    b.hiddenMenuItems.clear();
    for (const MenuItem item : {MenuItem::openFile, MenuItem::pinLast, MenuItem::history})
        b.hiddenMenuItems.insert(item);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}
