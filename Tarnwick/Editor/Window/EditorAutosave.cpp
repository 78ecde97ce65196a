/*
 * Waits for a pause in the changes of an editor session, then stores the document, renders its
 * preview and writes the picture file for a drag. schedule() and cancel() raise a generation
 * number, and a wait goes on to pass() only if its own number is still current. m_saved,
 * m_previewed and m_prepared hold the document each result belongs to, which lets a step be
 * skipped while the document is the same. saveNow() does the saving part alone, without
 * suspending.
 */
#include "Tarnwick/Editor/Window/EditorAutosave.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

struct Rendered {
    QImage picture;
    QImage preview;
};

QImage reducedPreview(const QImage& picture)
{
    // The picture is never enlarged: 400 by 300 comes back as it is, while 2048 by 1024 becomes
    // 512 by 256, its longer side meeting the limit.
    const int side = EditorAutosave::previewSide;
    if (picture.width() <= side && picture.height() <= side)
        return picture;
    return picture.scaled(QSize(side, side), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

EditorAutosave::EditorAutosave(EditorSession& session, CaptureLibrary& library, kestrin::Sleeper& sleeper, Hooks hooks,
                               QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_library(library)
    , m_sleeper(sleeper)
    , m_hooks(std::move(hooks))
    , m_saved(session.document())
{ }

EditorAutosave::~EditorAutosave() = default;

void EditorAutosave::schedule()
{
    const quint64 generation = ++m_generation;
    m_scheduled = true;
    // The coroutine runs up to its first wait inside this call and lives on without the task
    // object. Three quick calls from a count of 0 leave waits numbered 1, 2 and 3; the first two
    // wake, find 3 and end.
    [[maybe_unused]] auto task = waitThenRun(QPointer(this), generation);
}

void EditorAutosave::cancel()
{
    // The sleep itself goes on; the raised number makes it end without a pass. A pass that has
    // already begun is not stopped.
    ++m_generation;
    m_scheduled = false;
}

QCoro::Task<> EditorAutosave::waitThenRun(QPointer<EditorAutosave> self, quint64 generation)
{
    QCoro::Task<> waiting = self->m_sleeper.sleep(delay);
    co_await waiting;
    // A newer change restarted the wait, or the window went.
    if (!self || self->m_generation != generation)
        co_return;
    // Cleared before the pass, so that a schedule() during it can set the flag again for the next
    // wait.
    self->m_scheduled = false;
    QCoro::Task<> running = pass(self);
    co_await running;
}

QCoro::Task<> EditorAutosave::pass(QPointer<EditorAutosave> self)
{
    EditorSession& session = self->m_session;
    if (session.editingTextID() || (self->m_hooks.busy && self->m_hooks.busy())) {
        emit self->passEnded();
        co_return;
    }
    const AnnotationDocument document = session.document();
    const std::optional<CaptureItem> item = session.item();

    if (item && document != self->m_saved) {
        // A thousand marks take a while to encode: the main thread only snapshots them.
        QFuture<ModelResult<QByteArray>> encoding = QtConcurrent::run([document] { return document.projectData(); });
        const ModelResult<QByteArray> data = co_await encoding;
        if (!self)
            co_return;
        // Changed meanwhile: saved at once (closing) or due for a pass of its own; either way
        // these older data must not overwrite it.
        if (self->m_session.document() != document) {
            emit self->passEnded();
            co_return;
        }
        // A failed encoding or write leaves m_saved as it was, so a later pass tries again; this
        // one still goes on to the preview.
        if (!data) {
            self->m_log.error(QStringLiteral("Autosave failed: ") + data.error().description, kestrin::ReportPolicy::always);
        } else {
            QCoro::Task<MaybeError> writing = self->m_library.saveProject(*data, *item);
            const MaybeError failure = co_await writing;
            if (!self)
                co_return;
            if (failure)
                self->m_log.error(QStringLiteral("Autosave failed: ") + AppLog::describe(*failure),
                                  kestrin::ReportPolicy::always);
            else
                self->m_saved = document;
        }
    }

    if (document == self->m_previewed) {
        emit self->passEnded();
        co_return;
    }
    // A renderer of its own: the window's is the session's, used by its commands meanwhile.
    // The preview is reduced there too, so that the main thread never frees a whole picture
    // when the next one replaces it.
    QFuture<std::optional<Rendered>> rendering = QtConcurrent::run([document, base = session.base()] {
        AnnotationRenderer renderer;
        std::optional<QImage> picture = renderer.exportImage(document, base);
        return picture ? std::optional(Rendered{*picture, reducedPreview(*picture)}) : std::nullopt;
    });
    const std::optional<Rendered> rendered = co_await rendering;
    if (!self)
        co_return;
    if (!rendered) {
        emit self->passEnded();
        co_return;
    }
    const QImage& image = rendered->picture;
    self->m_previewed = document;
    if (self->m_hooks.previewed)
        self->m_hooks.previewed(rendered->preview);

    // The drag file may already match, since setPreparedDrag() can set it from outside. Without an
    // item there is no capture to write it for.
    if (!item || (self->m_prepared && self->m_prepared->document == document)) {
        emit self->passEnded();
        co_return;
    }
    QCoro::Task<CaptureResult<QUrl>> writingFile = self->m_library.temporaryFile(image, *item);
    const CaptureResult<QUrl> file = co_await writingFile;
    if (!self)
        co_return;
    // On failure the older file is forgotten, so that preparedDrag() does not offer a picture of
    // an earlier document.
    if (file)
        self->m_prepared = PreparedDrag{document, file.value().toLocalFile()};
    else
        self->m_prepared.reset();
    emit self->passEnded();
}

void EditorAutosave::saveNow(bool abandoningCrop)
{
    cancel();
    // Typing and a style preview are settled before the document is compared with m_saved, or
    // their last change would be missed.
    if (m_session.endTextEditing)
        m_session.endTextEditing();
    m_session.flushStyleChange();
    if (abandoningCrop)
        m_session.setPendingCrop(std::nullopt);
    const std::optional<CaptureItem>& item = m_session.item();
    if (!item || m_session.document() == m_saved)
        return;
    const AnnotationDocument document = m_session.document();
    const ModelResult<QByteArray> data = document.projectData();
    if (!data) {
        m_log.error(QStringLiteral("Saving the project failed: ") + data.error().description,
                    kestrin::ReportPolicy::always);
        return;
    }
    // The result is known before this call returns. On failure m_saved stays, so a later call or
    // pass still sees the document as unwritten.
    if (const MaybeError failure = m_library.saveProjectNow(*data, *item)) {
        m_log.error(QStringLiteral("Saving the project failed: ") + AppLog::describe(*failure),
                    kestrin::ReportPolicy::always);
        return;
    }
    m_saved = document;
}

} // namespace tarnwick
