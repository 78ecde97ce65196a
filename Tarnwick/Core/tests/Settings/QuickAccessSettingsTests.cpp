/*
 * Pins the JSON form of QuickAccessSettings, including an old on/off switch that is still read but
 * no longer written. The switch lives in the record as legacyTurnedOff, so it lasts only until the
 * settings are next saved and loaded.
 */
#include "Tarnwick/Core/Settings/QuickAccessSettings.h"

#include "SettingsTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::settingstest;

namespace {

using Q = QuickAccessSettings;

} // namespace

TEST(QuickAccessSettings, NonObjectsFailAndTheEmptyObjectIsTheDefault)
{
    expectNonObjectsFail<Q>();
    expectReads<Q>({{QJsonObject{}, Q::defaultValue()}});
    EXPECT_EQ(Q(), Q::defaultValue());
}

TEST(QuickAccessSettings, BadKeysResetOnlyTheirOwnField)
{
    // Any whole number of seconds is kept, even -5, so code using the field cannot count on a
    // positive value.
    expectReads<Q>({
        {{{"corner", "topLeft"}}, Q()},
        {{{"corner", "BottomRight"}}, Q()},
        {{{"corner", 1}}, Q()},
        {{{"corner", "bottomRight"}}, withField(&Q::corner, Q::Corner::bottomRight)},
        {{{"autoCloseSeconds", 45}}, withField(&Q::autoCloseSeconds, 45)},
        {{{"autoCloseSeconds", 600}}, withField(&Q::autoCloseSeconds, 600)},
        {{{"autoCloseSeconds", -5}}, withField(&Q::autoCloseSeconds, -5)},
        {{{"autoCloseSeconds", 2.5}}, Q()},
        {{{"autoCloseSeconds", "10"}}, Q()},
        {{{"autoCloseSeconds", QJsonValue::Null}}, Q()},
    });
    expectBooleansTolerant<Q>({{"isLarge", &Q::isLarge}});
}

TEST(QuickAccessSettings, LegacySwitchIsReadFromIsEnabled)
{
    // The meaning is inverted: isEnabled false sets legacyTurnedOff. Only a real boolean false
    // does so, not 0 or "false", and the field's own name is not accepted as a key.
    expectReads<Q>({
        {{{"isEnabled", false}}, withField(&Q::legacyTurnedOff, true)},
        {{{"isEnabled", true}}, Q()},
        {{{"isEnabled", QJsonValue::Null}}, Q()},
        {{{"isEnabled", "false"}}, Q()},
        {{{"isEnabled", 0}}, Q()},
        {{{"legacyTurnedOff", true}}, Q()},
    });
}

TEST(QuickAccessSettings, WritingNeverCarriesTheLegacySwitch)
{
    const QSet<QString> keys = keySet({"corner", "isLarge", "autoCloseSeconds"});
    EXPECT_EQ(keySet(Q().toJson()), keys);

    const auto legacy = Q::fromJson(QJsonObject{{"isEnabled", false}, {"corner", "bottomRight"}});
    ASSERT_TRUE(legacy && legacy->legacyTurnedOff);
    EXPECT_EQ(keySet(legacy->toJson()), keys);
    const auto rewritten = Q::fromJson(legacy->toJson());
    ASSERT_TRUE(rewritten);
    EXPECT_FALSE(rewritten->legacyTurnedOff) << "once written again the old switch is gone";
    EXPECT_EQ(rewritten->corner, Q::Corner::bottomRight);
    // The hash must cover the switch even though the JSON omits it. A record with the switch set
    // therefore does not survive a round trip, which is why only records without it go to
    // expectRoundTrip below.
    EXPECT_NE(qHash(*legacy), qHash(*rewritten));

    Q changed;
    changed.corner = Q::Corner::bottomRight;
    changed.isLarge = true;
    changed.autoCloseSeconds = 45;
    expectRoundTrip(Q());
    expectRoundTrip(changed);
}
