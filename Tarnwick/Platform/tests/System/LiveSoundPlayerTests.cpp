/*
 * Plays the capture sounds into a private null sink and records that sink's monitor, so a test can
 * tell sound from silence by measured loudness. BundledSounds or FileSounds supplies the source
 * for a sound, LiveSoundPlayer loads and plays it, and OwnSoundGate can hold playing back. The
 * tests without the fixture check the sources and the shared player and measure nothing.
 */
#include "Tarnwick/Platform/System/BundledSounds.h"
#include "Tarnwick/Platform/System/LiveSoundPlayer.h"

#include "Tarnwick/Platform/tests/System/SinkMonitor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

// A silent sink reads 0; the quietest of the eight sounds reaches more than 0.04 in its
// loudest window.
constexpr double heard = 0.005;

// Each value is the loudness of a recorded window: before is the last one measured while waiting
// for quiet, after the loudest since the play was asked for.
struct Listening {
    double before = 0;
    double after = 0;
};

// Each test plays into a sink of its own, made before its players connect.
class LiveSoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_sink.name().isEmpty())
            << "cannot make a null sink with pactl: needs PulseAudio (run under scripts/test-desktop)";
    }

    // The loudness of the sink before and after the play.
    Listening listen(LiveSoundPlayer& player, CaptureSound sound)
    {
        // Opened before the play, so that the start of a short sound is not missed.
        SinkMonitor monitor(m_sink.name() + ".monitor");
        EXPECT_TRUE(monitor.isOpen()) << "cannot record the sink: " << monitor.error().toStdString();
        Listening result;
        // The sound played before may still be fading out, late on a loaded machine: wait a
        // while for quiet, so that what follows is this play's alone.
        for (int tries = 0; tries < 25; ++tries) {
            result.before = SinkMonitor::loudness(monitor.record(200ms));
            if (result.before < heard)
                break;
        }
        // A loaded machine may start the play well after it was asked for: it is listened
        // for until it is heard, for as long as the quiet was waited for at most.
        player.play(sound);
        // Stops at the first window above the threshold. A sound that never comes costs all 25
        // windows of 200 ms, about 5 s, which is how long a test for silence listens.
        for (int tries = 0; tries < 25 && result.after <= heard; ++tries)
            result.after = std::max(result.after, SinkMonitor::loudness(monitor.record(200ms)));
        return result;
    }

    // Fixture members outlive the locals of a test body, so the sink and the gate are still there
    // when a player made in the test is destroyed.
    PrivateSink m_sink;
    OwnSoundGate m_gate;
};

QString testCase(CaptureSound sound)
{
    return rawValue(sound);
}

// A player whose sounds are files of the test's own, under names no other test uses.
class FileSounds {
public:
    // The returned function captures this object, which therefore has to outlive the player that
    // uses it. It names a path whether or not put() has created the file.
    LiveSoundPlayer::Sources sources()
    {
        return [this](CaptureSound sound) {
            return SoundSource{m_prefix + rawValue(sound).toLatin1(), path(sound)};
        };
    }
    QString path(CaptureSound sound) const { return m_folder.filePath(rawValue(sound) + QStringLiteral(".wav")); }
    // QFile::copy does not overwrite, so a second put() of the same sound returns false.
    bool put(CaptureSound sound) const { return QFile::copy(BundledSounds::resourcePath(sound), path(sound)); }

private:
    QTemporaryDir m_folder;
    // A fresh UUID in each object keeps its event ids apart from those of other tests and runs on
    // the same sound server.
    QByteArray m_prefix = "brackwen-test-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "-";
};

} // namespace

TEST(LiveSoundPlayer, SharedPlayerHasTheDefaultSoundReady)
{
    EXPECT_TRUE(LiveSoundPlayer::shared().isLoaded(CaptureSound::screenCapture))
        << "the theme's \"screen-capture\" did not load: needs sound-theme-freedesktop, libcanberra-pulse and a "
           "sound server (run under scripts/test-desktop)";
    EXPECT_EQ(&LiveSoundPlayer::shared(), &LiveSoundPlayer::shared());
}

TEST(LiveSoundPlayer, EveryCaptureSoundHasASourceOfItsOwn)
{
    BundledSounds bundled;
    QSet<QByteArray> eventIds;
    QSet<QByteArray> contents;
    for (const CaptureSound sound : allCases<CaptureSound>()) {
        const SoundSource source = bundled.source(sound);
        eventIds.insert(source.eventId);
        // These two come from the system's sound theme by event id and have no file to unpack or
        // compare.
        if (sound == CaptureSound::screenCapture || sound == CaptureSound::shutter) {
            EXPECT_TRUE(source.filePath.isEmpty()) << testCase(sound).toStdString();
            continue;
        }
        QFile file(source.filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << testCase(sound).toStdString() << ": not unpacked";
        const QByteArray data = file.readAll();
        EXPECT_TRUE(data.startsWith("RIFF")) << testCase(sound).toStdString();
        // Hashing the contents finds two sounds that are the same file under different names.
        contents.insert(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    }
    EXPECT_EQ(bundled.source(CaptureSound::screenCapture).eventId, "screen-capture");
    EXPECT_EQ(bundled.source(CaptureSound::shutter).eventId, "camera-shutter");
    // The sets drop duplicates, so the sizes prove distinctness: eight ids for eight sounds, and 8
    // - 2 = 6 files once the two theme sounds are left out.
    EXPECT_EQ(eventIds.size(), 8);
    EXPECT_EQ(contents.size(), 6) << "two of our sounds are the same file";
}

TEST(LiveSoundPlayer, UnpackedSoundThatWentMissingIsUnpackedAgain)
{
    BundledSounds bundled;
    const QString path = bundled.source(CaptureSound::purr).filePath;
    ASSERT_TRUE(QFile::remove(path));
    // Asking for the source again is what restores the file, and at the same path as before.
    EXPECT_EQ(bundled.source(CaptureSound::purr).filePath, path);
    EXPECT_TRUE(QFile::exists(path));

    // Now the folder goes as well. The new path is not compared with the old one; it only has to
    // exist.
    ASSERT_TRUE(QDir(QFileInfo(path).absolutePath()).removeRecursively());
    const QString again = bundled.source(CaptureSound::purr).filePath;
    EXPECT_TRUE(QFile::exists(again)) << "the folder was not made again";
    // The mask 0x0077 covers the read, write and execute bits of group and others; the owner's
    // bits are left out of the check.
    EXPECT_EQ(QFile::permissions(QFileInfo(again).absolutePath()) & 0x0077, 0) << "others may read the folder";
}

TEST_F(LiveSoundPlayerTest, EverySoundIsHeard)
{
    BundledSounds bundled;
    LiveSoundPlayer player([&](CaptureSound sound) { return bundled.source(sound); }, m_gate);
    for (const CaptureSound sound : allCases<CaptureSound>()) {
        const Listening listening = listen(player, sound);
        EXPECT_LT(listening.before, heard) << testCase(sound).toStdString() << ": the sink was not quiet before";
        EXPECT_GT(listening.after, heard) << testCase(sound).toStdString() << ": nothing was heard";
        // Checked after the play, since listen() is what makes the player load the sound.
        EXPECT_TRUE(player.isLoaded(sound)) << testCase(sound).toStdString();
    }
}

TEST_F(LiveSoundPlayerTest, MissingFileIsSilentUntilItExists)
{
    FileSounds files;
    LiveSoundPlayer player(files.sources(), m_gate);
    const Listening silent = listen(player, CaptureSound::pop);
    EXPECT_LT(silent.after, heard);
    EXPECT_FALSE(player.isLoaded(CaptureSound::pop));
    // A failed load must leave no id behind, so that the next play tries the file again.
    EXPECT_EQ(player.soundID(CaptureSound::pop), std::nullopt);

    // The same player is kept, which shows that the earlier failure is not remembered.
    ASSERT_TRUE(files.put(CaptureSound::pop));
    const Listening loud = listen(player, CaptureSound::pop);
    EXPECT_GT(loud.after, heard);
    EXPECT_TRUE(player.isLoaded(CaptureSound::pop));
}

TEST_F(LiveSoundPlayerTest, SoundIsLoadedOnceAndPlaysWithoutItsFileAfterwards)
{
    FileSounds files;
    ASSERT_TRUE(files.put(CaptureSound::tink));
    LiveSoundPlayer player(files.sources(), m_gate);
    EXPECT_GT(listen(player, CaptureSound::tink).after, heard);
    // With the file gone, a second play can be heard only if the sound was kept from the first.
    ASSERT_TRUE(QFile::remove(files.path(CaptureSound::tink)));
    const Listening again = listen(player, CaptureSound::tink);
    EXPECT_GT(again.after, heard) << "the second play loaded the file again";
    EXPECT_TRUE(player.isLoaded(CaptureSound::tink));
}

TEST_F(LiveSoundPlayerTest, NothingIsPlayedWhileTheGateIsHeldAndAllAgainOnceItIsNot)
{
    BundledSounds bundled;
    LiveSoundPlayer player([&](CaptureSound sound) { return bundled.source(sound); }, m_gate);
    {
        // Two overlapping holds, both released at the end of the block; the gate must be open
        // again once neither is left.
        const OwnSoundGate::Hold first = m_gate.hold();
        const OwnSoundGate::Hold second = m_gate.hold();
        EXPECT_LT(listen(player, CaptureSound::grab).after, heard) << "the shutter played while held";
    }
    EXPECT_TRUE(m_gate.isOpen());
    // The same sound on the same player, so the silence above came from the gate and not from a
    // sound that cannot play.
    EXPECT_GT(listen(player, CaptureSound::grab).after, heard);
}
