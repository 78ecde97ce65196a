// Recovery of unfinished recordings at launch, on a leftover of these bytes in "Recordings in
// progress": the pass ends, and the leftover is either in the history as a movie that plays,
// or kept byte for byte under "Unreadable", or gone as too short to keep. Nothing is left
// half done beside it, and nothing touches the clipboard.

#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/QuietFFmpeg.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include <memory>

namespace {

using namespace brackwen::fuzz;
using namespace tarnwick;

class UntouchedPasteboard : public Pasteboarding {
public:
    void copyImage(const QByteArray&) override { touched = true; }
    void copyPendingImage(const QFuture<QByteArray>&) override { touched = true; }
    void copyText(const QString&) override { touched = true; }
    void copyFile(const QString&) override { touched = true; }
    std::optional<ImageDecoder::Decoded> readImage() const override { return std::nullopt; }
    bool touched = false;
};

class SilentSound : public SoundPlaying {
public:
    void play(CaptureSound) override { }
};

// The library over the real store in the scratch home, made once per process.
struct Library {
    Library()
    {
        // The user's save folder is another path through the store, tried by its own tests.
        settings.changeScreenshot([](ScreenshotSettings& s) { s.saveToFile = false; });
    }
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    LiveCaptureStore store{AppFolders::current()};
    UntouchedPasteboard pasteboard;
    SilentSound sound;
    CaptureLibrary library{pasteboard, store, sound, settings, AppFolders::current().sharedCaptures()};
};

void checkRecovered(Library& l)
{
    const QList<HistoryEntry> history = l.store.listHistory();
    FUZZ_CHECK(history.size() == 1);
    const HistoryEntry& item = history.front();
    FUZZ_CHECK(l.library.lastItem() && l.library.lastItem()->record.id == item.record.id);
    FUZZ_CHECK(item.record.mode == QLatin1String(CaptureRecord::recordingMode));
    FUZZ_CHECK(item.record.fileName == QLatin1String("capture.mov"));
    const QString movie = item.historyURL.toLocalFile();
    const std::optional<double> seconds = VideoFiles::duration(movie);
    FUZZ_CHECK(seconds && *seconds > 0.5 && item.record.duration == seconds);
    const std::optional<QSize> shown = VideoFiles::pixelSize(movie);
    FUZZ_CHECK(shown && *shown == QSize(int(item.record.pixelWidth), int(item.record.pixelHeight)));
    FUZZ_CHECK(VideoFiles::thumbnail(movie, 64).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quietFFmpeg();
    static Library* l = new Library;  // lives to the end of the process, like the application's
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // A fresh history and folder of recordings in progress for each input.
    const AppFolders folders = AppFolders::current();
    QDir(folders.historyRoot()).removeRecursively();
    QDir(folders.recordingsInProgress()).removeRecursively();
    const QString leftover = l->library.newRecordingFile().toLocalFile();
    FUZZ_CHECK(QDir().mkpath(QFileInfo(leftover).path()));
    {
        QFile file(leftover);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    const int count = QCoro::waitFor(l->library.recoverUnfinishedRecordings());
    FUZZ_CHECK(count == 0 || count == 1);
    FUZZ_CHECK(!QFile::exists(leftover));
    FUZZ_CHECK(!QFileInfo::exists(folders.recordingsInProgress() + QStringLiteral("/Recovering")));
    FUZZ_CHECK(!l->pasteboard.touched);
    if (count == 1) {
        checkRecovered(*l);
        return 0;
    }
    FUZZ_CHECK(l->store.listHistory().isEmpty());
    // Kept as it was, or too short to keep.
    const QString aside = folders.recordingsInProgress() + QStringLiteral("/Unreadable/") + QFileInfo(leftover).fileName();
    if (QFileInfo::exists(aside))
        FUZZ_CHECK(contentsOf(aside) == bytes);
    return 0;
}
