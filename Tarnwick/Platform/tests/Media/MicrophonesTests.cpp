/*
 * Checks how input devices are listed, resolved to a source and followed as they come and go,
 * against a running sound server. The listing and fallback tests need the sine microphone to be
 * present, and the fallback test also needs it to be the default input. The hot-plug tests load a
 * further sine source through pactl, wait for it to show, and unload it by the module number that
 * pactl printed. The last test points the process at a server that does not exist.
 */
#include "Tarnwick/Platform/Media/Microphones.h"

#include "Tarnwick/Platform/tests/X11/X11TestWindows.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The test desktop's microphone (a sine source) and speakers (a null sink).
const QString microphone = QStringLiteral("brackwen_microphone");

// Waits up to five seconds for the answer. For load-module that is the new module's number,
// trimmed of its newline so that it can be handed back to unload-module; it is empty when pactl
// printed nothing, which the callers take as a failed load.
QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool lists(const QString& id)
{
    for (const auto& device : Microphones::all()) {
        if (device.id == id)
            return true;
    }
    return false;
}

} // namespace

TEST(MicrophonesTest, ListsTheInputsButNotTheMonitorsOfSinks)
{
    const auto devices = Microphones::all();
    ASSERT_TRUE(lists(microphone)) << "the test desktop's sine microphone is missing";
    for (const auto& device : devices) {
        // The sound server offers each sink's output as a source too, named after the sink with
        // this ending.
        EXPECT_FALSE(device.id.endsWith(QLatin1String(".monitor"))) << device.id.toStdString();
        EXPECT_FALSE(device.name.isEmpty());
    }
    EXPECT_TRUE(Microphones::isAllowed());
}

TEST(MicrophonesTest, AGoneDeviceFallsBackToTheDefaultInput)
{
    const auto ownRate = Microphones::sampleRate(microphone);
    ASSERT_TRUE(ownRate);
    EXPECT_GT(*ownRate, 0);
    EXPECT_EQ(Microphones::sampleRate(std::nullopt), ownRate);
    EXPECT_EQ(Microphones::sampleRate(QStringLiteral("unplugged-usb-microphone")), ownRate);
    EXPECT_EQ(Microphones::source(QStringLiteral("unplugged-usb-microphone")), microphone.toUtf8());
    EXPECT_EQ(Microphones::source(std::nullopt), microphone.toUtf8());
    ASSERT_TRUE(Microphones::defaultName());
    EXPECT_FALSE(Microphones::defaultName()->isEmpty());
}

TEST(MicrophonesTest, APluggedInDeviceShowsUpAndLeavesAgain)
{
    ASSERT_TRUE(lists(microphone));
    const QString name = QStringLiteral("probe_mic_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // A source of a rate of its own, to see that the rate is the device's.
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                  QStringLiteral("source_name=") + name, QStringLiteral("rate=32000")});
    ASSERT_FALSE(module.isEmpty());
    // Kept in a variable and asserted only after the unloading: a failed ASSERT returns from the
    // test at once and would leave the module loaded in the server.
    const bool appeared = tarnwick::testing::waitUntil([&] { return lists(name); });
    // Asked while the source is still loaded, since a gone device answers with the default input's
    // rate.
    const auto rate = Microphones::sampleRate(name);
    pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(appeared);
    EXPECT_EQ(rate, 32000.0);
    EXPECT_TRUE(tarnwick::testing::waitUntil([&] { return !lists(name); }));
}

TEST(MicrophonesTest, ListenersHearOfADevicePluggedInAndOut)
{
    QObject listener;
    int told = 0;
    Microphones::onChange(&listener, [&told] { ++told; });
    const QString name = QStringLiteral("probe_mic_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                  QStringLiteral("source_name=") + name});
    ASSERT_FALSE(module.isEmpty());
    const bool toldOfNew = tarnwick::testing::waitUntil([&] { return told > 0; });
    // Loading may be told more than once, so the removal is measured from this count, not from
    // one.
    const int before = told;
    pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(toldOfNew);
    EXPECT_TRUE(tarnwick::testing::waitUntil([&] { return told > before; }));
    EXPECT_FALSE(lists(name));
}

// Each test runs in a process of its own (ctest), so no connection of an earlier test is kept.
TEST(MicrophonesTest, NoSoundServerMeansNoMicrophone)
{
    // Has to come before the first use of Microphones here, as the client library looks up the
    // server's address when it connects.
    qputenv("PULSE_SERVER", "unix:/nonexistent/brackwen-no-server");
    EXPECT_TRUE(Microphones::all().isEmpty());
    EXPECT_FALSE(Microphones::isAllowed());
    EXPECT_FALSE(Microphones::defaultName());
    EXPECT_FALSE(Microphones::sampleRate(std::nullopt));
    EXPECT_FALSE(Microphones::source(std::nullopt));
}
