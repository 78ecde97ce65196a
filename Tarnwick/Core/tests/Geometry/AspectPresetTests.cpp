/*
 * Checks the table of preset aspect ratios and how its entries compare. One test parses each name
 * after the first to confirm the stored ratio; the other builds presets by hand and compares them
 * with a table entry, by equality and by hash.
 */
#include "Tarnwick/Core/Geometry/AspectPreset.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(AspectPreset, NamesAgreeWithTheirRatios)
{
    const QList<AspectPreset>& all = AspectPreset::all();
    const QStringList names{"", "1:1", "4:3", "3:2", "16:9", "5:4", "4:5", "3:4", "9:16"};
    ASSERT_EQ(all.size(), names.size());
    EXPECT_EQ(all.first().ratio, std::nullopt) << "the first preset is free";
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]) << i;
        // The first preset has an empty name and no ratio, so there is nothing to parse or
        // dereference.
        if (i == 0)
            continue;
        const QStringList parts = all[i].name.split(u':');
        ASSERT_TRUE(all[i].ratio) << i;
        EXPECT_DOUBLE_EQ(*all[i].ratio, parts[0].toDouble() / parts[1].toDouble()) << qPrintable(all[i].name);
    }
}

TEST(AspectPreset, EqualityAndHashTakeBothFields)
{
    const AspectPreset square{QStringLiteral("1:1"), 1.0};
    EXPECT_EQ(square, AspectPreset::all()[1]);
    EXPECT_EQ(qHash(square), qHash(AspectPreset::all()[1]));
    EXPECT_NE(square, (AspectPreset{QStringLiteral("1:1"), std::nullopt}));
    EXPECT_NE(square, (AspectPreset{QStringLiteral("1:1 "), 1.0}));
}
