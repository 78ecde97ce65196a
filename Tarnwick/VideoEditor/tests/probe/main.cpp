// Opens a movie in a video editor window with the live player on the display it is started
// on, to look at it and play it by hand. Save is refused (there is no history here). One
// line per event on its standard output; it quits when its window closes.
//
//   video_editor_probe <movie> [--play]
//
//   "loaded <seconds> sound=<yes|no>"   the length is known
//   "playing shown=<n> dropped=<n>"     each second while it plays
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/VideoEditor/LiveMovieInspector.h"
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"
#include "Tarnwick/VideoEditor/VideoEditing.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace tarnwick;

namespace {

class NoLibrary final : public VideoEditing {
public:
    QCoro::Task<CaptureResult<CaptureItem>> applyEdit(CaptureItem, VideoEdit, VideoEncoding, VideoDestination) override
    {
        const CaptureResult<CaptureItem> refused(CaptureError::captureFailed(QStringLiteral("The probe saves nothing")));
        co_return refused;
    }
    QString suggestedFileName(const CaptureItem&) const override { return QStringLiteral("Probe.mov"); }
    QString saveFolder() const override { return QDir::homePath(); }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: video_editor_probe <movie> [--play]\n");
        return 2;
    }
    kestrin::UserDefaults defaults(QDir::temp().filePath(QStringLiteral("video-editor-probe-defaults.json")));
    SettingsStore settings(defaults);
    NoLibrary library;
    LiveMovieInspector inspector;
    CaptureItem item;
    item.record.id = QUuid::createUuid();
    item.record.mode = CaptureRecord::recordingMode;
    item.record.pixelWidth = 1920;
    item.record.pixelHeight = 1080;
    item.record.sourceName = QFileInfo(arguments[1]).fileName();
    item.historyURL = QUrl::fromLocalFile(QFileInfo(arguments[1]).absoluteFilePath());
    VideoEditorServices services{
        .library = library,
        .settings = settings,
        .defaults = defaults,
        .inspector = inspector,
        .makePlayer = [] { return std::make_unique<LiveMoviePlayer>(OwnSoundGate::shared()); },
        .saveLocation = [](QString, QString, QWidget*, QList<FileType>) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        },
    };
    VideoEditorWindowController controller(item, services);
    controller.onClose = [] { QCoreApplication::quit(); };
    VideoEditorModel& model = controller.model();
    const bool play = arguments.contains(QStringLiteral("--play"));
    // The range and the sound are set right after the length, in the same step.
    QObject::connect(&model, &VideoEditorModel::durationChanged, &model, [&] {
        QTimer::singleShot(0, &model, [&] {
            std::printf("loaded %.3f sound=%s\n", model.duration(), model.hasAudio() ? "yes" : "no");
            std::fflush(stdout);
            if (play && !model.isPlaying())
                model.togglePlay();
        });
    });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, &model, [&] {
        if (!model.isPlaying())
            return;
        const auto statistics = static_cast<LiveMoviePlayer&>(model.player()).statistics();
        std::printf("playing shown=%lld dropped=%lld\n", static_cast<long long>(statistics.shown),
                    static_cast<long long>(statistics.dropped));
        std::fflush(stdout);
    });
    report.start(1000);
    controller.makeWindow()->show();
    return application.exec();
}
