#include "Tarnwick/EditorModel/Rendering/ShippedFont.h"

#include "tests/support/HeapMeter.h"

#include <QFontDatabase>
#include <QStringList>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using brackwen::testing::HeapMeter;

// Each face is 250 to 700 KB; registering it from the resource's own bytes holds only Qt's
// and fontconfig's few kilobytes of bookkeeping, for as long as the process runs.
TEST(ShippedFont, RegistersEachFaceWithoutACopyOnTheHeap)
{
    QFontDatabase::families(); // fontconfig's own start is not the face's
    const std::pair<const char*, const char*> faces[] = {
        {":/Tarnwick_EditorModel/fonts/DejaVuSans-Bold.ttf", "DejaVu Sans"},
        {":/Tarnwick_EditorModel/fonts/Inter-Regular.otf", "Inter"},
        {":/Tarnwick_EditorModel/fonts/Inter-Medium.otf", "Inter"},
        {":/Tarnwick_EditorModel/fonts/Inter-SemiBold.otf", "Inter"},
        {":/Tarnwick_EditorModel/fonts/Inter-Bold.otf", "Inter"},
    };
    for (const auto& [resource, family] : faces) {
        const HeapMeter meter;
        const int id = ShippedFont::add(QString::fromLatin1(resource));
        const std::int64_t growth = meter.growth();
        ASSERT_GE(id, 0) << resource;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id).value(0), QString::fromLatin1(family)) << resource;
        if (HeapMeter::counts()) {
            EXPECT_LT(growth, 100'000) << resource << ": the heap held " << growth << " bytes more";
        }
        QFontDatabase::removeApplicationFont(id);
    }
    EXPECT_EQ(ShippedFont::add(QStringLiteral(":/Tarnwick_EditorModel/fonts/missing.ttf")), -1);
}

} // namespace
} // namespace tarnwick
