// Video edits: the edited movie to a new file, or in place of the recording.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/CaptureLibrary/SavedFile.h"
#include "Tarnwick/Platform/Media/VideoExporter.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

// What the edited movie measures; each empty when it cannot be read.
struct Measured {
    std::optional<double> duration;
    std::optional<QSize> size;
};

} // namespace

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::applyEdit(CaptureItem item, VideoEdit edit,
                                                                  VideoEncoding encoding, VideoDestination destination)
{
    const VideoDestination::NewFile* newFile = destination.asNewFile();
    const QString extension = CaptureNaming::extension(newFile ? newFile->url : item.historyURL);
    const CaptureResult<QString> folder = makeWorkingFolder(QStringLiteral("Edit "));
    if (!folder)
        co_return folder.error();
    const QString exported = folder.value() + QStringLiteral("/edited.") + extension;
    QFuture<MaybeError> exporting = QtConcurrent::run([source = item.historyURL.toLocalFile(), exported, edit, encoding] {
        return VideoExporter::exportMovie(source, exported, edit, encoding, VideoExporter::fileType(exported));
    });
    const MaybeError failed = co_await exporting;
    if (failed) {
        removeTemporaryFiles(folder.value());
        co_return *failed;
    }
    if (newFile) {
        QFuture<MaybeError> placing = QtConcurrent::run([&store = m_store, exported, url = newFile->url] {
            return Background::attempt([&] { store.place(QUrl::fromLocalFile(exported), url, false); });
        });
        const MaybeError placed = co_await placing;
        removeTemporaryFiles(folder.value());
        if (placed)
            co_return *placed;
        m_log.info(QStringLiteral("Edited video written to a new file"));
        co_return item;
    }
    const CaptureResult<CaptureItem> replaced = co_await replaceRecording(item, exported);
    removeTemporaryFiles(folder.value());
    co_return replaced;
}

// The user's saved copy is written first, when it is still there and of the same kind, and
// the history's movie after it: a failure at the user's copy changes nothing, so the editor
// may save the same edit of the same recording again. A failure of the history's move after
// it leaves the saved copy edited and is answered.
QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::replaceRecording(CaptureItem item, QString movie)
{
    QFuture<Measured> measuring = QtConcurrent::run([movie] {
        return Measured{VideoFiles::duration(movie), VideoFiles::pixelSize(movie)};
    });
    const Measured measured = co_await measuring;
    CaptureItem updated = item;
    if (measured.duration)
        updated.record.duration = measured.duration;
    if (measured.size) {
        updated.record.pixelWidth = measured.size->width();
        updated.record.pixelHeight = measured.size->height();
    }
    const std::optional<QUrl> saved = item.savedURL();
    QFuture<MaybeError> placing = QtConcurrent::run([&store = m_store, &files = m_files, movie, saved,
                                                     history = item.historyURL] {
        return Background::attempt([&] {
            const QUrl edited = QUrl::fromLocalFile(movie);
            if (saved && files.kind(saved->toLocalFile()) == FileLayer::Kind::file
                && CaptureNaming::extension(*saved).toLower() == CaptureNaming::extension(history).toLower())
                store.place(edited, *saved, true);
            store.place(edited, history, false);
        });
    });
    const MaybeError failed = co_await placing;
    if (failed)
        co_return *failed;
    removeTemporaryCopies(item);
    co_await recordChanged(updated);
    m_log.info(QStringLiteral("Recording replaced by its edited version"));
    co_return updated;
}

} // namespace tarnwick
