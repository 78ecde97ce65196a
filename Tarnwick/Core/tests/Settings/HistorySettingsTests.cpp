/*
 * Pins the JSON form of HistorySettings and the cut-off date computed from its retentionDays.
 * Reading resets a bad value to that field's default, while expiryDate works on whatever number
 * the field holds, including ones that reading would refuse. The two are therefore tested apart,
 * with out-of-range days set directly on the record.
 */
#include "Tarnwick/Core/Settings/HistorySettings.h"

#include "SettingsTestSupport.h"

#include <limits>

using namespace tarnwick;
using namespace tarnwick::settingstest;

namespace {

using H = HistorySettings;

} // namespace

TEST(HistorySettings, NonObjectsFailAndTheEmptyObjectIsTheDefault)
{
    expectNonObjectsFail<H>();
    expectReads<H>({{QJsonObject{}, H::defaultValue()}});
    EXPECT_EQ(H(), H::defaultValue());
}

TEST(HistorySettings, RetentionDaysKeepsOnlyItsChoices)
{
    std::vector<ReadCase<H>> cases;
    for (const qint64 days : {0, 1, 7, 30, 90})
        cases.push_back({{{"retentionDays", days}}, withField(&H::retentionDays, days)});
    // Whole numbers outside the list are refused just like wrong types: 14 is not rounded to a
    // neighbouring choice, and "7" is not converted.
    for (const QJsonValue& bad : {QJsonValue(14), QJsonValue(-1), QJsonValue(365), QJsonValue(7.5), QJsonValue("7"),
                                 QJsonValue(QJsonValue::Null), QJsonValue(1e19)})
        cases.push_back({{{"retentionDays", bad}}, H()});
    expectReads(cases);
}

TEST(HistorySettings, BadKeysResetOnlyTheirOwnField)
{
    // desktopCover must match a known name exactly, including case. coverColor is checked only for
    // being a string, so text that is no colour, and even an empty one, is kept.
    expectReads<H>({
        {{{"desktopCover", "color"}}, withField(&H::desktopCover, H::DesktopCover::color)},
        {{{"desktopCover", "Color"}}, H()},
        {{{"desktopCover", true}}, H()},
        {{{"coverColor", "not a colour"}}, withField(&H::coverColor, QStringLiteral("not a colour"))},
        {{{"coverColor", ""}}, withField(&H::coverColor, QString())},
        {{{"coverColor", QJsonValue::Null}}, H()},
        {{{"coverColor", 0x1E1E1E}}, H()},
    });
    expectBooleansTolerant<H>({{"hideDesktopIcons", &H::hideDesktopIcons}});
}

TEST(HistorySettings, WritingAndRoundTrips)
{
    EXPECT_EQ(keySet(H().toJson()), keySet({"retentionDays", "hideDesktopIcons", "desktopCover", "coverColor"}));
    H changed;
    changed.retentionDays = 0;
    changed.hideDesktopIcons = true;
    changed.desktopCover = H::DesktopCover::color;
    changed.coverColor = QStringLiteral("#FF8800");
    expectRoundTrip(H());
    expectRoundTrip(changed);
}

TEST(HistorySettings, ExpiryDateCountsWholeDaysOfSeconds)
{
    // The 250 ms are there to show that the cut-off keeps the fraction of a second.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-04-05T12:00:00.250Z"), Qt::ISODateWithMs);
    ASSERT_TRUE(now.isValid());
    struct Case {
        qint64 days;
        std::optional<QDateTime> expected;
    };
    // One day is 86,400 seconds, so 30 days are 2,592,000. Zero and negative days give no cut-off,
    // and neither does the largest qint64, whose product with 86,400 would overflow.
    const Case cases[] = {
        {30, now.addSecs(-2'592'000)},
        {1, now.addSecs(-86'400)},
        {90, now.addSecs(-7'776'000)},
        {0, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<qint64>::max(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withField(&H::retentionDays, c.days).expiryDate(now), c.expected) << c.days;
    // The default is 30 days, here compared in milliseconds.
    EXPECT_EQ(H().expiryDate(now)->toMSecsSinceEpoch(), now.toMSecsSinceEpoch() - 2'592'000'000);
    EXPECT_EQ(H().expiryDate(QDateTime()), std::nullopt) << "no cut-off from an unknown now";
}
