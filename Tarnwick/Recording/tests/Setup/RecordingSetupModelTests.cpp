/*
 * Checks the model behind the recording set-up without showing a window. It is built from a size,
 * the stored settings, a list of microphones and a monitor factory. The tests change it through
 * its setters and look at what apply() writes back, which signals fire and what the fake monitor
 * is asked. The microphone choice is an optional string: without a value nothing is recorded from
 * a microphone, otherwise it stands for the system default or holds a device id.
 */
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"

#include "Tarnwick/Recording/tests/Setup/FakeLevelMonitor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;
using tarnwick::testing::MonitorLog;

namespace {

// The default's name is also that of the second device, as it is when the system default is one of
// the listed devices.
const MicrophoneChoices twoDevices{
    {{QStringLiteral("alsa_input.usb"), QStringLiteral("USB Microphone")},
     {QStringLiteral("alsa_input.pci"), QStringLiteral("Built-in Audio")}},
    QStringLiteral("Built-in Audio"),
    true,
};

RecordingSettings withMicrophone(bool on, std::optional<QString> id)
{
    RecordingSettings settings;
    settings.recordsMicrophone = on;
    settings.microphoneID = std::move(id);
    return settings;
}

} // namespace

TEST(RecordingSetupModelTest, StartsFromTheSettingsAndWritesBackOnlyItsChoices)
{
    const struct {
        const char* what;
        bool recordsMicrophone;
        std::optional<QString> storedID;
        std::optional<QString> microphone;   // the model's choice at creation
        // Two layers: the outer one tells whether the row chooses anything, the inner one is the
        // choice. So std::optional<QString>() in a row below chooses no microphone, while a plain
        // std::nullopt leaves the model as it was created.
        std::optional<std::optional<QString>> chosen;  // then chosen in the menu
        bool recordsAfter;
        std::optional<QString> idAfter;
    } cases[] = {
        {"off, a device remembered", false, QStringLiteral("alsa_input.usb"), std::nullopt, std::nullopt, false,
         QStringLiteral("alsa_input.usb")},
        {"on, no device: the default", true, std::nullopt, QString(""), std::nullopt, true, std::nullopt},
        {"on, a device", true, QStringLiteral("alsa_input.pci"), QStringLiteral("alsa_input.pci"), std::nullopt, true,
         QStringLiteral("alsa_input.pci")},
        {"turned off keeps the last device", true, QStringLiteral("alsa_input.pci"), QStringLiteral("alsa_input.pci"),
         std::optional<QString>(), false, QStringLiteral("alsa_input.pci")},
        {"the default chosen forgets the device", true, QStringLiteral("alsa_input.pci"),
         QStringLiteral("alsa_input.pci"), std::optional<QString>(QString("")), true, std::nullopt},
        {"an unplugged device is kept", true, QStringLiteral("gone"), QStringLiteral("gone"), std::nullopt, true,
         QStringLiteral("gone")},
    };
    for (const auto& c : cases) {
        // The stored id goes in even when the microphone is off. The model then shows no choice,
        // but apply() has to leave that id in the settings.
        RecordingSettings settings = withMicrophone(c.recordsMicrophone, c.storedID);
        settings.recordsSystemAudio = false;
        settings.showsClicks = true;
        settings.showsCursor = false;
        settings.recordsGIF = true;
        settings.countdownSeconds = 3;
        MonitorLog log;
        RecordingSetupModel model(Size{640, 480}, true, settings, twoDevices, log.factory());
        EXPECT_EQ(model.microphone(), c.microphone) << c.what;
        EXPECT_FALSE(model.systemAudio()) << c.what;
        EXPECT_TRUE(model.clicks()) << c.what;
        EXPECT_FALSE(model.cursor()) << c.what;
        EXPECT_TRUE(model.makesGIF()) << c.what;
        if (c.chosen)
            model.setMicrophone(*c.chosen);
        model.setSystemAudio(true);
        model.setMakesGIF(false);
        model.setWidth(100);

        // Starts from the same settings the model was built from, so each difference after apply()
        // was written by it.
        RecordingSettings after = settings;
        model.apply(after);
        EXPECT_EQ(after.recordsMicrophone, c.recordsAfter) << c.what;
        EXPECT_EQ(after.microphoneID, c.idAfter) << c.what;
        EXPECT_TRUE(after.recordsSystemAudio) << c.what;
        EXPECT_FALSE(after.recordsGIF) << c.what;
        // Nothing else: not the size, not the countdown.
        RecordingSettings rest = after;
        // Puts the four fields the row may have changed back. The comparison of the whole struct
        // then finds a write to some other field.
        rest.recordsMicrophone = settings.recordsMicrophone;
        rest.microphoneID = settings.microphoneID;
        rest.recordsSystemAudio = settings.recordsSystemAudio;
        rest.recordsGIF = settings.recordsGIF;
        EXPECT_EQ(rest, settings) << c.what;
        EXPECT_EQ(log.made, 0) << c.what << ": no monitor before the panel listens";
    }
}

TEST(RecordingSetupModelTest, SizesTakeTheNearestWholePoint)
{
    // Halves go away from zero: 1279.5 gives 1280 and -0.5 gives -1. NaN and infinity give 0,
    // while 1e12, finite but beyond the range of int, is held at the largest int.
    const struct {
        double points;
        int expected;
    } cases[] = {
        {1279.5, 1280}, {719.4, 719}, {-0.5, -1}, {0.49, 0}, {640, 640},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}, {1e12, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingSetupModel::nearest(c.points), c.expected) << c.points;
    // The constructor rounds the same way. No monitor factory is needed, as this model is not
    // asked to listen.
    RecordingSetupModel model(Size{1279.5, 719.4}, true, RecordingSettings(), {}, nullptr);
    EXPECT_EQ(model.width(), 1280);
    EXPECT_EQ(model.height(), 719);
}

TEST(RecordingSetupModelTest, MicrophoneNameFollowsTheChoice)
{
    // A default whose name is unknown falls back to a general wording, and a device missing from
    // the list falls back to its id, so an unplugged microphone still shows as something.
    const struct {
        std::optional<QString> microphone;
        std::optional<QString> defaultName;
        QString expected;
    } cases[] = {
        {std::nullopt, QStringLiteral("Built-in Audio"), QStringLiteral("No microphone")},
        {QString(""), QStringLiteral("Built-in Audio"), QStringLiteral("Built-in Audio")},
        {QString(""), std::nullopt, QStringLiteral("System Default Microphone")},
        {QStringLiteral("alsa_input.usb"), std::nullopt, QStringLiteral("USB Microphone")},
        {QStringLiteral("unplugged.id"), std::nullopt, QStringLiteral("unplugged.id")},
    };
    for (const auto& c : cases) {
        // A copy, because the shared list is const and the rows differ in the default's name.
        MicrophoneChoices choices = twoDevices;
        choices.defaultName = c.defaultName;
        RecordingSetupModel model(Size{1, 1}, false, RecordingSettings(), choices, nullptr);
        model.setMicrophone(c.microphone);
        EXPECT_EQ(model.microphoneName(), c.expected);
    }
}

TEST(RecordingSetupModelTest, TheMonitorFollowsTheMicrophoneOnlyWhileListening)
{
    MonitorLog log;
    RecordingSetupModel model(Size{1, 1}, true, withMicrophone(true, std::nullopt), twoDevices, log.factory());
    model.setMicrophone(QStringLiteral("alsa_input.usb"));
    EXPECT_TRUE(log.calls.isEmpty()) << "nothing before the panel listens";

    model.setListening(true);
    // setListening() and listen() together make one monitor and leave one entry in the log, for
    // the microphone chosen beforehand.
    model.listen();
    ASSERT_EQ(log.made, 1);
    log.send(0.5f);
    EXPECT_FLOAT_EQ(model.level(), 0.5f);

    QSignalSpy levels(&model, &RecordingSetupModel::levelChanged);
    // An equal assignment restarts the monitor too, and the level starts again from 0.
    model.setMicrophone(QStringLiteral("alsa_input.usb"));
    EXPECT_FLOAT_EQ(model.level(), 0);
    // The fall from 0.5 to 0 is the one change of level since the spy was set up.
    EXPECT_EQ(levels.count(), 1);
    model.setMicrophone(QString(""));
    // Choosing no microphone stops the monitor, where another device would make it listen again.
    model.setMicrophone(std::nullopt);
    EXPECT_EQ(log.calls, QStringList({"listen alsa_input.usb", "listen alsa_input.usb", "listen <default>", "stop"}));

    model.setListening(false);
    // The log still holds the model's callback, so a level can be sent after the end as a slow
    // monitor might.
    log.send(0.7f);
    EXPECT_FLOAT_EQ(model.level(), 0) << "a level that comes after the end is dropped";
    model.setMicrophone(QStringLiteral("alsa_input.pci"));
    // Four calls, as before: neither the end of listening nor the new choice added one.
    EXPECT_EQ(log.calls.size(), 4) << "no restart once the panel is done";
    EXPECT_EQ(log.made, 1) << "one monitor for the model's life";
}

TEST(RecordingSetupModelTest, EqualValuesNotifyNobody)
{
    RecordingSetupModel model(Size{640, 480}, true, RecordingSettings(), {}, nullptr);
    QSignalSpy size(&model, &RecordingSetupModel::sizeChanged);
    QSignalSpy options(&model, &RecordingSetupModel::optionsChanged);
    // The same 640 by 480 the model was built with, followed by options set to what they already
    // are.
    model.setWidth(640);
    model.setHeight(480);
    model.setSystemAudio(model.systemAudio());
    model.setMakesGIF(model.makesGIF());
    EXPECT_EQ(size.count(), 0);
    EXPECT_EQ(options.count(), 0);
    model.setWidth(641);
    // A change of size and a change of option have a signal each; one must not set off the other.
    model.setClicks(!model.clicks());
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(options.count(), 1);
}
