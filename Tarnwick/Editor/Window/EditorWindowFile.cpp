// The window's commands that take the edited picture out: save, save as, copy, pin, export
// the project and drag out a file.
#include "Tarnwick/Editor/Window/EditorWindow.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/FilePanels.h"

#include <QApplication>
#include <QFileInfo>
#include <QUrl>

namespace tarnwick {

// Open text and a pending style change are first written into the document, or the image would
// miss them. A missing or null image is reported to the user here, so callers just return on an
// empty result.
std::optional<QImage> EditorWindow::render()
{
    if (m_session->endTextEditing)
        m_session->endTextEditing();
    m_session->flushStyleChange();
    std::optional<QImage> image = m_session->renderer().exportImage(m_session->document(), m_session->base());
    if (!image || image->isNull()) {
        Feedback::failed(QStringLiteral("Render"), CaptureError::processingFailed(), m_log,
                         editorText("Could not prepare the image"));
        return std::nullopt;
    }
    return image;
}

void EditorWindow::save()
{
    // One save at a time: the flag stays set until saveTask ends, whatever the outcome.
    if (m_saving)
        return;
    const std::optional<QImage> image = render();
    const std::optional<CaptureItem> item = m_session->item();
    if (!image || !item)
        return;
    // Set only after both checks, since an early return starts no task that would clear it again.
    m_saving = true;
    // The marks are safe in the history even when the picture cannot be written.
    m_autosave->saveNow(false);
    [[maybe_unused]] auto task = saveTask(QPointer(this), *item, *image);
}

// The coroutine outlives the call that started it, so item and image are passed by value and kept
// in its frame. The window may be gone after the wait, hence the test of self before anything
// else.
QCoro::Task<> EditorWindow::saveTask(QPointer<EditorWindow> self, CaptureItem item, QImage image)
{
    QCoro::Task<CaptureResult<CaptureItem>> saving = self->m_library.saveEdited(item, image);
    const CaptureResult<CaptureItem> saved = co_await saving;
    if (!self)
        co_return;
    if (saved) {
        // The session goes on with the item the library returned, so later commands start from the
        // saved state.
        self->m_session->setItem(saved.value());
        self->toast(editorText("Saved"), EditorWindow::doneSymbol);
    } else {
        Feedback::failed(QStringLiteral("Save"), saved.error(), self->m_log, editorText("Could not save the image"));
    }
    // Cleared on success and failure alike, and before the signal, so a listener can start the
    // next save at once.
    self->m_saving = false;
    emit self->commandEnded();
}

void EditorWindow::saveAs()
{
    const std::optional<QImage> image = render();
    if (!image)
        return;
    const std::optional<CaptureItem>& item = m_session->item();
    // Without a capture item there is no suggested name, so a fixed one with its extension is
    // offered.
    const QString name = item ? m_library.suggestedFileName(*item) : editorText("Screenshot.png");
    [[maybe_unused]] auto task = saveAsTask(QPointer(this), *image, m_session->scale(), name);
}

QCoro::Task<> EditorWindow::saveAsTask(QPointer<EditorWindow> self, QImage image, double scale, QString name)
{
    const QString folder = self->m_library.saveFolder();
    QCoro::Task<std::optional<QString>> asking = FilePanels::saveLocation(name, folder, self.data(), {});
    const std::optional<QString> path = co_await asking;
    // A cancelled panel is no failure: nothing is shown, but commandEnded is still sent for those
    // waiting on it. With the window gone there is nobody left to send it.
    if (!self || !path) {
        if (self)
            emit self->commandEnded();
        co_return;
    }
    const QUrl file = QUrl::fromLocalFile(*path);
    QCoro::Task<MaybeError> writing = self->m_library.exportTo(image, scale, file);
    const MaybeError failure = co_await writing;
    if (!self)
        co_return;
    if (failure)
        Feedback::failed(QStringLiteral("Save As"), *failure, self->m_log, editorText("Could not save the image"));
    else
        self->toast(editorText("Saved"), EditorWindow::doneSymbol);
    emit self->commandEnded();
}

// The image is rendered before the task starts, so edits made while the copy runs do not reach the
// clipboard. When rendering fails, the window stays open even for copy and close.
void EditorWindow::copy(bool thenClose)
{
    const std::optional<QImage> image = render();
    if (!image)
        return;
    [[maybe_unused]] auto task = copyTask(QPointer(this), *image, m_session->scale(), thenClose);
}

QCoro::Task<> EditorWindow::copyTask(QPointer<EditorWindow> self, QImage image, double scale, bool thenClose)
{
    QCoro::Task<MaybeError> copying = self->m_library.copy(image, scale);
    const MaybeError failure = co_await copying;
    if (!self)
        co_return;
    if (failure) {
        // Copy and Close that failed keeps the window open.
        Feedback::failed(QStringLiteral("Copy"), *failure, self->m_log, editorText("Could not copy the image"));
    } else if (thenClose) {
        // Closing stands in for the notice. It passes through closeEvent, which writes the edit
        // data.
        self->close();
    } else {
        self->toast(editorText("Copied"), EditorWindow::doneSymbol);
    }
    emit self->commandEnded();
}

void EditorWindow::pinToScreen()
{
    // The item and the callback are copied because close() runs the owner's callback, after which
    // the window's members may no longer exist. Nothing below close() touches the window.
    const std::optional<CaptureItem> item = m_session->item();
    if (!item) {
        beep();
        return;
    }
    const auto perform = performAction;
    // Closing writes the edit data, which the pin then shows.
    close();
    if (perform)
        perform(AppAction::pin(PinCommand::pin(*item)));
}

// Drops the last piece after a dot and adds the project extension. "Shot.v2.png" keeps "Shot.v2",
// while ".png" leaves nothing and takes the fallback name. The suggested name must carry an
// extension, as the last piece goes in any case.
QString EditorWindow::projectFileName(const QString& suggestedName)
{
    QStringList pieces = suggestedName.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    QString base = pieces.join(QLatin1Char('.'));
    if (base.isEmpty())
        base = editorText("Screenshot");
    return base + QLatin1Char('.') + ShotProject::fileExtension;
}

// Passes the base picture and the document separately instead of a rendered image, so the marks
// stay apart from the pixels. As render() is not called, text editing and style changes are
// finished here.
void EditorWindow::exportProject()
{
    if (m_session->endTextEditing)
        m_session->endTextEditing();
    m_session->flushStyleChange();
    const std::optional<CaptureItem>& item = m_session->item();
    const QString suggested = item ? m_library.suggestedFileName(*item) : editorText("Screenshot") + QStringLiteral(".png");
    [[maybe_unused]] auto task = exportTask(QPointer(this), m_session->document(), m_session->base(),
                                            m_session->scale(), projectFileName(suggested));
}

QCoro::Task<> EditorWindow::exportTask(QPointer<EditorWindow> self, AnnotationDocument document, QImage base,
                                       double scale, QString name)
{
    const QString folder = self->m_library.saveFolder();
    const QList<FileType> types{FilePanels::projectType()};
    QCoro::Task<std::optional<QString>> asking = FilePanels::saveLocation(name, folder, self.data(), types);
    const std::optional<QString> path = co_await asking;
    if (!self || !path) {
        if (self)
            emit self->commandEnded();
        co_return;
    }
    // The base is encoded only once a path is chosen, so a cancelled panel costs no encoding.
    QCoro::Task<CaptureResult<QByteArray>> encoding = self->m_library.pngData(base, scale);
    const CaptureResult<QByteArray> png = co_await encoding;
    if (!self)
        co_return;
    // Encoding the base, building the project and writing the file share this one result. The
    // first step that fails skips the rest, and the user hears of it once below.
    MaybeError failure;
    if (!png) {
        failure = png.error();
    } else {
        const ModelResult<QByteArray> data = ShotProject(png.value(), scale, document).data();
        if (!data) {
            failure = CaptureError::encodingFailed();
        } else {
            const QUrl file = QUrl::fromLocalFile(*path);
            QCoro::Task<MaybeError> writing = self->m_library.writeFile(*data, file);
            failure = co_await writing;
            if (!self)
                co_return;
        }
    }
    if (failure)
        Feedback::failed(QStringLiteral("Export project"), *failure, self->m_log,
                         editorText("Could not save the project"));
    else
        self->toast(editorText("Saved"), EditorWindow::doneSymbol);
    emit self->commandEnded();
}

// A drag needs its path right away, so this returns one directly instead of starting a task. It
// tries the file autosave has prepared and makes a new one only when that does not fit.
std::optional<QString> EditorWindow::dragFile()
{
    if (m_session->endTextEditing)
        m_session->endTextEditing();
    // Has to come before the comparison below, or a prepared file without the latest style would
    // seem current.
    m_session->flushStyleChange();
    const std::optional<EditorAutosave::PreparedDrag>& prepared = m_autosave->preparedDrag();
    // The prepared file counts only if it was made from an equal document and is still on disk, as
    // a temporary file can vanish between drags.
    if (prepared && prepared->document == m_session->document() && QFileInfo::exists(prepared->path))
        return prepared->path;
    const std::optional<CaptureItem> item = m_session->item();
    if (!item)
        return std::nullopt;
    const std::optional<QImage> image = render();
    if (!image)
        return std::nullopt;
    const CaptureResult<QUrl> file = m_library.temporaryFileNow(*image, *item);
    if (!file) {
        Feedback::failed(QStringLiteral("Drag"), file.error(), m_log, editorText("Could not prepare the image"));
        return std::nullopt;
    }
    // Remembered together with its document, so another drag without edits in between reuses this
    // file.
    m_autosave->setPreparedDrag(EditorAutosave::PreparedDrag{m_session->document(), file.value().toLocalFile()});
    return file.value().toLocalFile();
}

} // namespace tarnwick
