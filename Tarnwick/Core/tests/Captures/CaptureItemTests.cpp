/*
 * Checks a capture item's saved location, its identity and its equality. The tests start from
 * freshItem and change one aspect at a time, so a failure points at that aspect. The saved URL and
 * the record's savedFile are expected to move together, and equal items are expected to hash
 * alike.
 */
#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;

namespace {

// Each call builds the same values anew, so tests can change their copy and compare it with an
// untouched one.
CaptureItem freshItem()
{
    CaptureRecord record;
    record.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    record.date = QDateTime(QDate(2026, 12, 12), QTime(10, 27, 28, 123), Qt::UTC);
    record.mode = QStringLiteral("area");
    record.pixelWidth = 800;
    record.pixelHeight = 600;
    record.scale = 2;
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/data/History/2026-12/6F9619FF-8B86-D011-B42D-00C04FC964FF/capture.png"));
    return {record, url, 1, GlobalRect(-1920, -200, 400, 300)};
}

} // namespace

TEST(CaptureItem, SavedUrlFollowsSavedFile)
{
    CaptureItem item = freshItem();
    EXPECT_FALSE(item.isSaved());
    EXPECT_EQ(item.savedURL(), std::nullopt);

    // A '#' or '%' in a path must not be read as URL syntax.
    const QString path = QStringLiteral("/home/ada/My Shots/Ünïcode #1 100%.png");
    item.setSavedURL(QUrl::fromLocalFile(path));
    EXPECT_TRUE(item.isSaved());
    EXPECT_EQ(item.record.savedFile, path);
    ASSERT_TRUE(item.savedURL().has_value());
    EXPECT_TRUE(item.savedURL()->isLocalFile());
    EXPECT_EQ(item.savedURL()->toLocalFile(), path);

    // Clearing the URL must also clear the path in the record, leaving no trace of the saved copy.
    item.setSavedURL(std::nullopt);
    EXPECT_FALSE(item.isSaved());
    EXPECT_EQ(item.record.savedFile, std::nullopt);
}

TEST(CaptureItem, IdentityAndKindComeFromTheRecord)
{
    CaptureItem item = freshItem();
    EXPECT_EQ(item.id(), item.record.id);
    EXPECT_FALSE(item.isRecording());
    item.record.mode = QString(CaptureRecord::recordingMode);
    EXPECT_TRUE(item.isRecording());
}

TEST(CaptureItem, EqualityCoversAllFourFields)
{
    struct Case {
        const char* name;
        std::function<void(CaptureItem&)> change;
    };
    // Each change touches one field or one member of the record. Display 0 differs both from the
    // base's display 1 and from having no display, so zero cannot stand for absence.
    const Case cases[] = {
        {"other history URL",
         [](CaptureItem& i) { i.historyURL = QUrl::fromLocalFile(QStringLiteral("/data/History/2026-12/X/capture.png")); }},
        {"no source rectangle", [](CaptureItem& i) { i.sourceRect.reset(); }},
        {"other source rectangle", [](CaptureItem& i) { i.sourceRect = GlobalRect(-1920, -200, 400, 301); }},
        {"no display", [](CaptureItem& i) { i.displayID.reset(); }},
        {"display 0", [](CaptureItem& i) { i.displayID = 0; }},
        {"saved copy", [](CaptureItem& i) { i.record.savedFile = QStringLiteral("/tmp/a.png"); }},
        {"record scale", [](CaptureItem& i) { i.record.scale = 1; }},
    };
    const CaptureItem base = freshItem();
    EXPECT_EQ(base, freshItem());
    EXPECT_EQ(qHash(base), qHash(freshItem()));
    for (const auto& c : cases) {
        CaptureItem other = freshItem();
        c.change(other);
        EXPECT_NE(other, base) << c.name;
        // Unequal items may collide in general; this expects only that these particular changes
        // reach the hash.
        EXPECT_NE(qHash(other), qHash(base)) << c.name;
    }

    CaptureItem flipped = freshItem();
    // A negative size extends backwards from the origin: x runs from -1520 - 400 = -1920 to -1520,
    // and y from 100 - 300 = -200 to 100. That is the base rectangle of 400 by 300.
    flipped.sourceRect = GlobalRect(-1520, 100, -400, -300);
    EXPECT_EQ(flipped, base) << "rectangles compare in standard form";
    EXPECT_EQ(qHash(flipped), qHash(base));
}
