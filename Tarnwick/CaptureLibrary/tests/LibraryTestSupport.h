/*
 * Sets up the surroundings in which the capture library is tested: a real store on disk whose file
 * layer can be told to fail, a clipboard and a sound player that only note what they are given,
 * settings and a spy on the history signal. picture() draws an image, capture() dresses it up as a
 * capture, and LibraryTest::deliver() or stored() sends it through the library, running the event
 * loop until the task is done. The folders come from HOME and the XDG variables, which must be set
 * before the fixture is built.
 */
#pragma once

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/CapturedLog.h"

#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tarnwick::testing {

// The result of a task, the event loop running until it is there.
template <typename T>
T await(QCoro::Task<T> task)
{
    // A QCoro::Task can be moved but not copied, so callers pass a temporary or use std::move().
    return awaitTask(std::move(task));
}

// The clipboard as a list of what was put on it.
class FakePasteboard : public Pasteboarding {
public:
    void copyImage(const QByteArray& pngData) override { images.push_back(pngData); }
    // Kept without looking at the result, which may not be there yet; pendingBytes() does the
    // waiting.
    void copyPendingImage(const QFuture<QByteArray>& pngData) override { pending.push_back(pngData); }
    void copyText(const QString& text) override { texts.push_back(text); }
    void copyFile(const QString& path) override { files.push_back(path); }
    // Reads as a clipboard without a picture, whatever was copied before.
    std::optional<ImageDecoder::Decoded> readImage() const override { return std::nullopt; }

    // The bytes of the pending copies, once each is there.
    std::vector<QByteArray> pendingBytes() const
    {
        std::vector<QByteArray> bytes;
        // Copies of a QFuture share one state, so waiting on the copy waits for the original.
        for (QFuture<QByteArray> future : pending) {
            future.waitForFinished();
            // A cancelled future finishes without a result. It counts as empty bytes, so the list
            // still has one entry for each pending copy.
            bytes.push_back(future.resultCount() > 0 ? future.result() : QByteArray());
        }
        return bytes;
    }
    bool isUntouched() const { return images.empty() && pending.empty() && texts.empty() && files.empty(); }

    std::vector<QByteArray> images;
    std::vector<QFuture<QByteArray>> pending;
    std::vector<QString> texts;
    std::vector<QString> files;
};

class FakeSound : public SoundPlaying {
public:
    void play(CaptureSound sound) override { played.push_back(sound); }
    std::vector<CaptureSound> played;
};

// A picture with detail in every row, in the standard bitmap format.
inline QImage picture(int width, int height, QColor base = QColor(40, 90, 160))
{
    QImage image(width, height, Bitmap::standardFormat);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Four bytes a pixel are written directly, so the standard format must have that
            // layout. With the default base, pixel (3, 2) gets 40 + 23, 90 + 1 and 160 + 2. The
            // additions reach 39, 49 and 59; a base above 216, 206 or 196 would wrap around in the
            // uchar.
            line[4 * x] = uchar(base.red() + (x * 7 + y) % 40);
            line[4 * x + 1] = uchar(base.green() + (x ^ y) % 50);
            line[4 * x + 2] = uchar(base.blue() + y % 60);
            line[4 * x + 3] = 255;
        }
    }
    return image;
}

inline CapturedImage capture(QImage image, double scale = 1, CaptureMode mode = CaptureMode::area)
{
    CapturedImage captured;
    captured.image = std::move(image);
    captured.scale = scale;
    captured.mode = mode;
    captured.appName = QStringLiteral("Files");
    captured.windowTitle = QStringLiteral("Documents");
    captured.date = utc("2025-03-14T09:26:53.589Z");
    captured.displayID = 7;
    // Measured on captured.image, because the parameter has been moved from by now. The rectangle
    // has the picture's size in pixels, whatever the scale.
    captured.sourceRect = GlobalRect{10, 20, double(captured.image.width()), double(captured.image.height())};
    return captured;
}

// Non-hidden entries of a folder: what a user sees there.
inline QStringList visibleFiles(const QString& folder)
{
    // Leaving out QDir::Hidden is what hides the dot files; QDir::System lets broken links show
    // up. Sorting by name makes the list comparable with a fixed one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Reads the record past the library, to compare what was written with what the library answered. A
// file that cannot be read and one that does not decode both give nothing.
inline std::optional<CaptureRecord> recordOnDisk(const QUrl& historyURL)
{
    const auto bytes = readFile(QFileInfo(historyURL.toLocalFile()).path() + QStringLiteral("/meta.json"));
    return bytes ? LiveCaptureStore::decodedRecord(*bytes) : std::nullopt;
}

// A library over the real store (with a scriptable file layer), fake clipboard and sound,
// and settings of its own, in the test's fresh home.
class LibraryTest : public ::testing::Test {
protected:
    LibraryTest()
    {
        settings.setSaveFolder(saveFolderPath());
        // The library reports a missing save folder as an error, so the folder has to be there
        // before the first save.
        QDir().mkpath(saveFolderPath());
    }

    QString home() const { return qEnvironmentVariable("HOME"); }
    QString saveFolderPath() const { return home() + QStringLiteral("/Saved"); }
    QString root() const { return store.root(); }
    QString trashFiles() const { return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files"); }

    void changeSettings(const std::function<void(ScreenshotSettings&)>& change) { settings.changeScreenshot(change); }

    CaptureResult<Delivery> deliver(const CapturedImage& captured, std::optional<bool> copying = std::nullopt,
                                    std::optional<bool> saving = std::nullopt)
    {
        return await(library.deliver(captured, copying, saving));
    }
    // A capture delivered without copy or save, for the tests of later commands.
    CaptureItem stored(const CapturedImage& captured)
    {
        const auto delivered = deliver(captured, false, false);
        EXPECT_TRUE(delivered);
        // Google Test's ASSERT macros need a function returning void, so a failed delivery is
        // noted above and the test goes on with an empty item.
        return delivered ? delivered->item : CaptureItem{};
    }

    // The order of these members matters: each is built from those above it, and destruction runs
    // backwards, so the spy and the library go before the store, the settings and the fakes they
    // use.
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    // Shared with the store, so a test can set a failure after the store has been built.
    std::shared_ptr<ScriptedLayer> layer = std::make_shared<ScriptedLayer>();
    LiveCaptureStore store{AppFolders::current().historyRoot(), layer};
    FakePasteboard pasteboard;
    FakeSound sound;
    CaptureLibrary library{pasteboard, store, sound, settings, AppFolders::current().sharedCaptures()};
    // Counts from the start of the test, deliveries included; a test that measures a later step
    // clears it first.
    QSignalSpy changes{&library, &CaptureLibrary::historyDidChange};
};

} // namespace tarnwick::testing
