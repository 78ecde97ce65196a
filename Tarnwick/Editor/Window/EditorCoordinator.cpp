/*
 * Turns editor commands into windows, with every route to a window leading through open(). A
 * capture goes there directly, while a clipboard picture, an image file or a project file is first
 * imported into the library and the resulting capture is opened. open() starts load(), which reads
 * the picture and the stored edit data and hands both to show(). m_opening holds the captures
 * whose load is under way, and m_windows owns the windows until they report their close. The
 * coroutines are static and hold the coordinator by QPointer, so that they can notice its end
 * after a suspension.
 */
#include "Tarnwick/Editor/Window/EditorCoordinator.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "Tarnwick/Editor/Window/EditorWindow.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/FilePanels.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace tarnwick {

namespace {

QString canonical(const QUuid& id)
{
    // QUuid writes its letters in lower case and within braces; an id that begins with 3fa85f64
    // appears in the log as 3FA85F64.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Why a project could not be opened, for the log line of the failure.
struct ProjectError {
    QString description;
};

QString logDescription(const ProjectError& error)
{
    return error.description;
}

void warn(const QString& title)
{
    kestrin::Toast::show(title, {}, Feedback::warningSymbol, Feedback::warningIcon());
}

} // namespace

EditorCoordinator::EditorCoordinator(Services services, QObject* parent)
    : QObject(parent)
    , m_library(services.library)
    , m_pasteboard(services.pasteboard)
    , m_settings(services.settings)
    , m_shortcuts(services.shortcuts)
    , m_sleeper(services.sleeper)
    , m_styleStore(std::make_unique<ToolStyleStore>(services.defaults))
    , m_resources(std::make_unique<StyleResources>())
{
    followDrawingStyle();
}

EditorCoordinator::~EditorCoordinator()
{
    // The windows use the style store and resources.
    m_windows.clear();
}

QList<EditorWindow*> EditorCoordinator::windows() const
{
    // The pointers stay owned by m_windows, so a caller must not delete them or keep them past the
    // window's close.
    QList<EditorWindow*> open;
    for (const auto& window : m_windows)
        open.append(window.get());
    return open;
}

// Any change of the screenshot settings applies the drawing style again.
void EditorCoordinator::followDrawingStyle()
{
    // Applied once here, because the signal reports only later changes. The queued call reads the
    // setting when it runs, not when the signal was sent, so it applies the value that is current
    // by then.
    m_styleStore->apply(m_settings.screenshot().drawingStyle);
    connect(
        &m_settings, &SettingsStore::screenshotChanged, this,
        [this] { m_styleStore->apply(m_settings.screenshot().drawingStyle); }, Qt::QueuedConnection);
}

void EditorCoordinator::perform(const EditorCommand& command)
{
    QPointer self(this);
    switch (command.kind()) {
    case EditorCommand::Kind::open:
        open(command.as<EditorCommand::Open>()->item);
        break;
    case EditorCommand::Kind::openLast:
        if (const std::optional<CaptureItem>& last = m_library.lastItem())
            open(*last);
        else
            beep();
        break;
    case EditorCommand::Kind::openClipboard:
        openFromClipboard();
        break;
    case EditorCommand::Kind::openFile: {
        // Without a URL the path stays empty, which makes openFile() ask the user for a file.
        const std::optional<QUrl>& url = command.as<EditorCommand::OpenFile>()->url;
        std::optional<QString> path;
        if (url)
            path = url->isLocalFile() ? url->toLocalFile() : url->toString();
        [[maybe_unused]] auto task = openFile(self, path);
        break;
    }
    }
}

void EditorCoordinator::open(const CaptureItem& item)
{
    if (item.isRecording()) {
        beep();
        return;
    }
    const QUuid id = item.record.id;
    // Captures are matched by record id alone, so a window is found even if other parts of the
    // item differ from the one passed in.
    for (const auto& window : m_windows) {
        const std::optional<CaptureItem>& shown = window->session().item();
        if (shown && shown->record.id == id) {
            window->bringToFront();
            return;
        }
    }
    // A load for it is under way.
    if (m_opening.contains(id))
        return;
    // The id goes in before load() starts: the coroutine runs at once up to its first suspension
    // and removes the id when it ends. Inserted afterwards, the id of a load that had already
    // ended would stay and block every later open of this capture.
    m_opening.insert(id);
    [[maybe_unused]] auto task = load(QPointer(this), item);
}

// Item and pointer are taken by value, since the coroutine outlives the call in open() and the
// caller's references may be gone when it resumes.
QCoro::Task<> EditorCoordinator::load(QPointer<EditorCoordinator> self, CaptureItem item)
{
    QElapsedTimer opening;
    opening.start();
    QCoro::Task<std::optional<QImage>> loading = self->m_library.loadImage(item);
    const std::optional<QImage> image = co_await loading;
    if (!self)
        co_return;
    if (!image || image->isNull()) {
        Feedback::failed(QStringLiteral("Open"), CaptureError::processingFailed(), self->m_log,
                         editorText("Could not open the image"));
        // The id is removed before the signal, so a slot that opens the same capture again is not
        // turned away.
        self->m_opening.remove(item.record.id);
        emit self->openFailed();
        co_return;
    }
    // Edit data that cannot be used do not fail the opening; the window then starts from the
    // picture with an empty document argument.
    QCoro::Task<std::optional<AnnotationDocument>> reading = document(self, item, *image);
    std::optional<AnnotationDocument> stored = co_await reading;
    if (!self)
        co_return;
    // The window joins the list before the id leaves m_opening, so at no moment does open() find
    // the capture in neither and start a second load.
    self->show(item, *image, std::move(stored));
    self->m_opening.remove(item.record.id);
    AppLog{LogCategory::perf}.info(QStringLiteral("Editor up in %1 ms").arg(opening.elapsed()));
}

// The capture's edit data, when they can be read and fit its picture. Unreadable ones are
// set aside, so that the picture opens (with the marks that could be read) and opens clean
// the next time.
QCoro::Task<std::optional<AnnotationDocument>> EditorCoordinator::document(QPointer<EditorCoordinator> self,
                                                                           CaptureItem item, QImage image)
{
    // Taken before the first co_await, because the coordinator may be gone afterwards. From here
    // on the coroutine no longer uses self: the library belongs to someone else and the log is a
    // copy.
    CaptureLibrary& library = self->m_library;
    const AppLog log = self->m_log;
    QString failure;
    std::optional<AnnotationDocument> result;
    QCoro::Task<CaptureResult<std::optional<QByteArray>>> loading = library.loadProject(item);
    const CaptureResult<std::optional<QByteArray>> data = co_await loading;
    if (!data) {
        failure = AppLog::describe(data.error());
    } else if (!data.value()) {
        // A capture without stored edit data is the normal case of an unedited one, so there is
        // nothing to log or set aside.
        co_return std::nullopt;
    } else {
        ModelResult<AnnotationDocument> decoded = AnnotationDocument::fromProjectData(*data.value());
        if (!decoded) {
            // Edit data that cannot be decoded, or that do not fit the picture, leave result
            // empty, and the failure text is logged further down.
            failure = decoded.error().description;
        } else if (!decoded->fits(image)) {
            failure = AppLog::describe(CaptureError::processingFailed());
        } else {
            const qsizetype unreadable = AnnotationDocument::unreadableMarks(*data.value());
            // Only a document without unreadable marks returns here. With 2 unreadable marks the
            // count is logged, the decoded document is kept in result and failure stays empty, so
            // the second log line is skipped but the stored data are still set aside.
            if (unreadable == 0)
                co_return *decoded;
            log.error(QStringLiteral("Project of %1 has %2 unreadable marks").arg(canonical(item.record.id)).arg(unreadable),
                      kestrin::ReportPolicy::always);
            result = *decoded;
        }
    }
    if (!failure.isEmpty())
        log.error(QStringLiteral("Unreadable project for %1: %2").arg(canonical(item.record.id), failure),
                  kestrin::ReportPolicy::always);
    // Reached after a failed load, failed decoding, a misfit or unreadable marks. It is awaited
    // before the result is returned, so the window appears, and its autosave can begin, only after
    // the old data have been dealt with.
    QCoro::Task<> settingAside = library.setAsideUnreadableProject(item);
    co_await settingAside;
    co_return result;
}

void EditorCoordinator::show(const CaptureItem& item, QImage image, std::optional<AnnotationDocument> document)
{
    auto session = std::make_unique<EditorSession>(std::move(image), item.record.scale, std::move(document), item,
                                                   *m_styleStore, m_clipboard, &m_pasteboard, m_sleeper);
    // The callbacks below are kept by the window and test this pointer on each call, so one that
    // comes after the coordinator's end does nothing.
    QPointer self(this);
    auto window = std::make_unique<EditorWindow>(
        std::move(session), EditorWindow::Services{m_library, *m_resources, m_shortcuts, m_sleeper},
        [self](EditorWindow& closing) {
            if (self)
                self->closed(closing);
        });
    window->performAction = [self](const AppAction& action) {
        if (self && self->performAction)
            self->performAction(action);
    };
    // Asked anew each time, so a changed setting also applies to windows that are already open.
    window->escapeCloses = [self] { return self && self->m_settings.screenshot().escapeClosesEditor; };
    // The plain pointer is taken first because the move empties the unique_ptr. The window is in
    // m_windows before it is presented, so open() and closed() can already find it.
    EditorWindow* shown = window.get();
    m_windows.push_back(std::move(window));
    shown->present();
    emit windowOpened(shown);
}

// The window goes once its close has run to the end.
void EditorCoordinator::closed(EditorWindow& window)
{
    const auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                    [&](const std::unique_ptr<EditorWindow>& open) { return open.get() == &window; });
    // A window that is no longer listed is ignored, so a repeated report neither deletes twice nor
    // sends a second signal.
    if (found == m_windows.end())
        return;
    // The window itself makes this call, so it must outlive it. release() empties the list's
    // pointer and leaves the deletion to the event loop; erase() then drops only an empty entry.
    // By the time the signal goes out, windows() no longer lists this one.
    found->release()->deleteLater();
    m_windows.erase(found);
    emit windowClosed();
}

void EditorCoordinator::saveAll()
{
    // Each window is written before the next one starts. A failure is logged by that window's
    // autosave and does not keep the others from being saved. A crop still pending is dropped.
    for (const auto& window : m_windows)
        window->autosave().saveNow(true);
}

void EditorCoordinator::openFromClipboard()
{
    std::optional<ImageDecoder::Decoded> decoded = m_pasteboard.readImage();
    if (!decoded || decoded->image.isNull()) {
        const QString symbol = QStringLiteral("photo");
        kestrin::Toast::show(editorText("No image on the clipboard"), {}, symbol, SymbolIcon::icon(symbol, Qt::black));
        emit openFailed();
        return;
    }
    // A clipboard picture has no file name, so the import is given none.
    [[maybe_unused]] auto task = importAndOpen(QPointer(this), std::move(*decoded), std::nullopt);
}

QCoro::Task<> EditorCoordinator::openFile(QPointer<EditorCoordinator> self, std::optional<QString> path)
{
    if (!path) {
        QCoro::Task<std::optional<QString>> choosing = FilePanels::chooseImage(true);
        path = co_await choosing;
        if (!self)
            co_return;
        // A chooser closed without a choice ends as openFailed(), with no message to the user.
        if (!path) {
            emit self->openFailed();
            co_return;
        }
    }
    const QFileInfo file(*path);
    // The suffix is what follows the last dot, put in lower case so that capitals in a file name
    // do not matter; the constant has to be lower case to match. Projects take their own route,
    // which reports its own failures.
    if (file.suffix().toLower() == ShotProject::fileExtension) {
        QCoro::Task<> opening = openProject(self, *path);
        co_await opening;
        co_return;
    }
    QFuture<std::optional<ImageDecoder::Decoded>> decoding = ImageDecoder::loadWithScale(*path);
    std::optional<ImageDecoder::Decoded> decoded = co_await decoding;
    if (!self)
        co_return;
    if (!decoded || decoded->image.isNull()) {
        warn(editorText("Could not open the image"));
        emit self->openFailed();
        co_return;
    }
    // Only the last suffix is dropped from the name: "shot.v2.png" is imported as "shot.v2".
    QCoro::Task<> importing = importAndOpen(self, std::move(*decoded), file.completeBaseName());
    co_await importing;
}

QCoro::Task<> EditorCoordinator::importAndOpen(QPointer<EditorCoordinator> self, ImageDecoder::Decoded decoded,
                                               std::optional<QString> name)
{
    QCoro::Task<CaptureResult<CaptureItem>> importing =
        self->m_library.importImage(decoded.image, decoded.scale, name);
    const CaptureResult<CaptureItem> item = co_await importing;
    if (!self)
        co_return;
    if (!item) {
        Feedback::failed(QStringLiteral("Import"), item.error(), self->m_log, editorText("Could not open the image"));
        emit self->openFailed();
        co_return;
    }
    // The window does not get the decoded picture directly: open() loads the new capture from the
    // library like any other.
    self->open(item.value());
}

namespace {

// Either project and picture are both set, or project is empty and failure says why. openProject()
// relies on this: it tests the project alone and then uses the picture.
struct ReadProject {
    std::optional<ShotProject> project;
    std::optional<QImage> picture;
    QString failure;
};

// Off the main thread: the file is refused before it is read when it is larger than any
// project can be, then its scale, picture and document are checked before anything of it
// reaches the history.
ReadProject readProject(const QString& path)
{
    ReadProject read;
    const QFileInfo info(path);
    if (!info.isFile()) {
        read.failure = QStringLiteral("The project file cannot be read");
        return read;
    }
    if (info.size() > ShotProject::maxDataBytes) {
        read.failure = QStringLiteral("The project file is larger than any project can be (%1 bytes)").arg(info.size());
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.failure = QStringLiteral("The project file cannot be read: ") + file.errorString();
        return read;
    }
    // The file may have grown since its size was checked, so the read is limited as well. The one
    // extra byte keeps such data recognisably too long: with a limit of 100 and a file grown to
    // 150, 101 bytes are read rather than a cut that looks like a file of allowed size.
    const QByteArray data = file.read(ShotProject::maxDataBytes + 1);
    ModelResult<ShotProject> project = ShotProject::fromData(data);
    if (!project) {
        read.failure = project.error().description;
        return read;
    }
    std::optional<ImageDecoder::Decoded> picture = ImageDecoder::decode(project->image);
    if (!picture || picture->image.isNull()) {
        read.failure = QStringLiteral("The project's picture cannot be decoded");
        return read;
    }
    // The result is filled only after the last check, so an early return above leaves both parts
    // empty.
    read.picture = std::move(picture->image);
    read.project = std::move(project).value();
    return read;
}

} // namespace

QCoro::Task<> EditorCoordinator::openProject(QPointer<EditorCoordinator> self, QString path)
{
    const QString operation = QStringLiteral("Open project");
    const QString message = editorText("Could not open the project");
    // The path is copied into the lambda, which runs on a pool thread. Reading, parsing and
    // decoding all happen there, and only the finished result comes back.
    QFuture<ReadProject> reading = QtConcurrent::run([path] { return readProject(path); });
    const ReadProject read = co_await reading;
    if (!self)
        co_return;
    if (!read.project) {
        Feedback::failed(operation, ProjectError{read.failure}, self->m_log, message);
        emit self->openFailed();
        co_return;
    }
    const ShotProject& project = *read.project;
    // Not a reason to refuse the file; the log line records why the copy may hold fewer marks than
    // the project.
    if (project.isFromNewerApp())
        self->m_log.info(QStringLiteral("Project from a newer version: unknown marks are left out of the copy"));

    const std::optional<QString> name = QFileInfo(path).completeBaseName();
    // The scale comes from the project, not from decoding its picture as it does for a plain image
    // file.
    QCoro::Task<CaptureResult<CaptureItem>> importing = self->m_library.importImage(*read.picture, project.scale, name);
    const CaptureResult<CaptureItem> item = co_await importing;
    if (!self)
        co_return;
    if (!item) {
        Feedback::failed(operation, item.error(), self->m_log, message);
        emit self->openFailed();
        co_return;
    }
    // Encoded anew from the parsed document rather than taken over from the file's bytes, so the
    // capture stores only what was understood.
    const ModelResult<QByteArray> document = project.document.projectData();
    if (!document) {
        Feedback::failed(operation, ProjectError{document.error().description}, self->m_log, message);
        emit self->openFailed();
        co_return;
    }
    // The marks must be stored before open() is called, because load() reads them back from the
    // library. Opened earlier, the window could show the bare picture.
    QCoro::Task<MaybeError> storing = self->m_library.saveProject(*document, item.value());
    const MaybeError failure = co_await storing;
    if (!self)
        co_return;
    if (failure) {
        // The picture stays in the history as a capture of its own.
        Feedback::failed(operation, *failure, self->m_log, message);
        emit self->openFailed();
        co_return;
    }
    self->open(item.value());
}

} // namespace tarnwick
