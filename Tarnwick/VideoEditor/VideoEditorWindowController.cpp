/*
 * Ties one recording's model to its window, view, dialogs and the user's save settings. A save
 * reads the settings, asks for a file if the recording is not to be replaced, and lets the model
 * do the work before a toast tells the result. A close request is refused while saving and
 * answered with a question while there are unsaved changes; the answer then closes the window
 * itself. Once the window does close, the model is stopped and the owner is told through onClose.
 * Callbacks and coroutines hold guarded pointers, since the controller can go while they wait.
 */
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Core/Text/FileNameTemplate.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"
#include "Tarnwick/VideoEditor/CompressionSheet.h"
#include "Tarnwick/VideoEditor/MoviePlaying.h"
#include "Tarnwick/VideoEditor/VideoEditing.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"
#include "Tarnwick/VideoEditor/VideoEditorView.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonValue>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnwick {

namespace {

// Room for the tool row and the control bar above the movie.
constexpr double chromeHeight = 130;

} // namespace

VideoEditorWindowController::VideoEditorWindowController(CaptureItem item, VideoEditorServices services,
                                                         QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_model(std::make_unique<VideoEditorModel>(std::move(item), m_services.library, m_services.inspector,
                                                 m_services.makePlayer()))
{ }

VideoEditorWindowController::~VideoEditorWindowController()
{
    // Without its question the window cannot call back into a controller that is being destroyed.
    if (m_window)
        m_window->shouldClose = nullptr;
    // The window and its view go before the model they show.
    m_window.reset();
}

// Fits the window to the movie's shape within the screen's limits. On a 1920 by 1080 area the
// limits are 1267.2 and 864. A 16:9 recording gets 1267.2 by 842.8, chrome included. A 1080 by
// 1920 one would be too tall, so the height becomes 864 and the width 734 × 0.5625, about 413,
// which is then raised to 680.
QSizeF VideoEditorWindowController::size(const CaptureItem& item, std::optional<QSizeF> visibleFrame)
{
    const double widthLimit = visibleFrame ? visibleFrame->width() * 0.66 : 950.4;
    const double heightLimit = visibleFrame ? visibleFrame->height() * 0.8 : 720;
    double w = std::min(widthLimit, 1280.0);
    // Sizes below 2, zero and negative ones among them, count as 1, so the aspect never divides by
    // zero.
    const double a = item.record.pixelWidth < 2 ? 1 : double(item.record.pixelWidth);
    const double b = item.record.pixelHeight < 2 ? 1 : double(item.record.pixelHeight);
    const double aspect = a / b;
    double h = w / aspect + chromeHeight;
    if (heightLimit < h) {
        h = heightLimit;
        w = (heightLimit - chromeHeight) * aspect;
    }
    // The lower bounds equal the view's minimum size, so the window is not asked to be smaller
    // than its content allows.
    return QSizeF(std::max(w, 680.0), std::max(h, 420.0));
}

// Builds the window on the first call and returns the same one afterwards, so showing a recording
// again keeps its window and edit. The controller keeps ownership.
VideoEditorWindow* VideoEditorWindowController::makeWindow()
{
    if (m_window)
        return m_window.get();
    const CaptureRecord& record = m_model->item().record;
    // The first of window title, app name and source name that is set.
    const QString subtitle = record.windowTitle.value_or(record.appName.value_or(record.sourceName.value_or(QString())));
    m_window = std::make_unique<VideoEditorWindow>();
    m_window->setObjectName(QStringLiteral("videoEditorWindow"));
    const QString title = videoEditorText("Video Editor");
    m_window->setWindowTitle(subtitle.isEmpty() ? title : title + QStringLiteral(" — ") + subtitle);
    QPointer<VideoEditorWindowController> self(this);
    VideoEditorActions actions;
    actions.save = [self] {
        // The task is left to run by itself: the button needs no result, as success and failure
        // are told to the user on the way.
        if (self)
            [[maybe_unused]] auto task = self->saveNow();
    };
    actions.setUpCompression = [self] {
        if (self)
            self->showCompression();
    };
    m_view = new VideoEditorView(*m_model, m_services.settings, std::move(actions), m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF content = size(m_model->item(), screen ? std::optional(QSizeF(screen->availableGeometry().size()))
                                                        : std::nullopt);
    // The frame is stored as Base64 text. Without one, or if Qt cannot restore it, the window gets
    // the computed size and the middle of the primary screen.
    const QByteArray frame = QByteArray::fromBase64(m_services.defaults.value(frameKey).toString().toLatin1());
    if (frame.isEmpty() || !m_window->restoreGeometry(frame)) {
        m_window->resize(content.toSize());
        if (screen) {
            QRect centred(QPoint(), m_window->size());
            centred.moveCenter(screen->availableGeometry().center());
            m_window->move(centred.topLeft());
        }
    }
    // Hooked up after the geometry is set, so placing the window here is not stored as a user's
    // move. Should the controller be gone, the window may close.
    m_window->shouldClose = [self] { return !self || self->shouldClose(); };
    connect(m_window.get(), &VideoEditorWindow::frameChanged, this, &VideoEditorWindowController::storeFrame);
    connect(m_window.get(), &VideoEditorWindow::closing, this, &VideoEditorWindowController::closing);
    return m_window.get();
}

void VideoEditorWindowController::storeFrame()
{
    // Moves and resizes before the window is shown do not count as the user's choice of frame.
    if (m_window && m_window->isVisible())
        m_services.defaults.setValue(frameKey, QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

QCoro::Task<bool> VideoEditorWindowController::saveNow()
{
    // A copy of the settings: a change made while the file panel is open or the save runs does not
    // affect this save.
    const VideoSaveSettings mode = m_services.settings.recording().editorSave;
    const VideoEncoding encoding = mode.compresses
                                       ? VideoEncoding::compressed(mode.codec, int(mode.maxHeight), mode.quality)
                                       : VideoEncoding::original();
    // Tasks are awaited by name: g++ 12 destroys a temporary in a co_await expression twice.
    if (mode.replaces) {
        QCoro::Task<bool> replacing = save(encoding, VideoDestination::replace());
        const bool replaced = co_await replacing;
        co_return replaced;
    }
    QPointer<VideoEditorWindowController> self(this);
    // A copy without compression keeps the recording's own container.
    const std::optional<RecordingFileFormat> format = mode.compresses ? mode.format : std::nullopt;
    QCoro::Task<std::optional<QString>> asking = askForFile(format);
    const std::optional<QString> file = co_await asking;
    // A cancelled panel gives false just like a failed save, so the close question's Save then
    // leaves the window open.
    if (!self || !file)
        co_return false;
    const VideoDestination destination = VideoDestination::newFile(QUrl::fromLocalFile(*file));
    QCoro::Task<bool> writing = save(encoding, destination);
    const bool written = co_await writing;
    co_return written;
}

QCoro::Task<bool> VideoEditorWindowController::save(VideoEncoding encoding, VideoDestination destination)
{
    QPointer<VideoEditorWindowController> self(this);
    VideoEditorModel& model = *m_model;
    QCoro::Task<bool> saving = model.save(encoding, destination);
    const bool saved = co_await saving;
    // A failure has already been told by the model. If the controller went meanwhile, the result
    // is passed on without a toast.
    if (!saved || !self)
        co_return saved;
    const QString symbol = QStringLiteral("film.fill");
    if (const auto* file = destination.asNewFile())
        kestrin::Toast::show(videoEditorText("Video saved"), QFileInfo(file->url.toLocalFile()).fileName(), symbol,
                             SymbolIcon::icon(symbol, Qt::black));
    else
        kestrin::Toast::show(videoEditorText("Recording replaced"), QString(), symbol, SymbolIcon::icon(symbol, Qt::black));
    co_return true;
}

QCoro::Task<std::optional<QString>> VideoEditorWindowController::askForFile(std::optional<RecordingFileFormat> format)
{
    const std::pair<QString, FileType> offered = offeredFile(format);
    // One type; appended, since GCC 12 cannot keep an initializer list in a coroutine frame.
    QList<FileType> types;
    types.append(offered.second);
    // The coroutine rests here while the panel is open; the file name was made free against the
    // save folder before that.
    QCoro::Task<std::optional<QString>> asking = m_services.saveLocation(offered.first, m_services.library.saveFolder(),
                                                                         m_window.get(), types);
    const std::optional<QString> chosen = co_await asking;
    co_return chosen;
}

std::pair<QString, FileType> VideoEditorWindowController::offeredFile(std::optional<RecordingFileFormat> format) const
{
    const CaptureItem& item = m_model->item();
    // By default the extension of the recording's own file, spelled as it is there. A format given
    // for compression overrides it.
    QString extension = QFileInfo(item.historyURL.toLocalFile()).suffix();
    if (format)
        extension = *format == RecordingFileFormat::mov ? QStringLiteral("mov") : QStringLiteral("mp4");
    // The recording's own saved copy usually has the suggested name: a free one is offered,
    // so that a separate file does not start by asking to overwrite it.
    const QString folder = m_services.library.saveFolder();
    // Only the last suffix is cut from the suggestion: "Talk 1.2.mov" gives "Talk 1.2", to which
    // the chosen extension belongs. Each candidate is looked up in the save folder.
    const QString name = FileNameTemplate::uniqueFileName(
        QFileInfo(m_services.library.suggestedFileName(item)).completeBaseName(), QString(), extension,
        [&folder](const QString& candidate) { return QFileInfo::exists(QDir(folder).filePath(candidate)); });
    const bool mpeg4 = extension.toLower() == QLatin1String("mp4");
    FileType type;
    type.identifier = mpeg4 ? QStringLiteral("public.mpeg-4") : QStringLiteral("com.apple.quicktime-movie");
    type.description = mpeg4 ? videoEditorText("MPEG-4 movie") : videoEditorText("QuickTime movie");
    // Lower case whatever the file name has: a recording ending in "MOV" keeps that in the offered
    // name, while the type lists "mov".
    type.extensions = QStringList{extension.toLower()};
    return {name, type};
}

void VideoEditorWindowController::showCompression()
{
    // The sheet needs a window to belong to, and one at a time is enough.
    if (!m_window || m_sheet)
        return;
    const CaptureRecord& record = m_model->item().record;
    // The sheet gets the length of the kept range and not of the whole movie: a range of 5 to 20 s
    // is passed as 15.
    m_sheet = new CompressionSheet(m_services.settings.recording().editorSave,
                                   QSize(int(record.pixelWidth), int(record.pixelHeight)),
                                   std::max(m_model->end() - m_model->start(), 0.0), m_window.get());
    connect(m_sheet, &QDialog::finished, m_sheet, &QObject::deleteLater);
    connect(m_sheet, &CompressionSheet::chosen, this, [this](const VideoSaveSettings& options) {
        // The settings are read again at this point and only the editor's part is replaced, so
        // other recording settings changed while the sheet was open survive.
        RecordingSettings recording = m_services.settings.recording();
        recording.editorSave = options;
        m_services.settings.setRecording(recording);
    });
    m_sheet->open();
}

// Answers at once and never waits for the user: with unsaved changes it opens the question,
// returns false and so keeps the window. The button handler later saves or discards and closes the
// window with closeNow(), which skips this check.
bool VideoEditorWindowController::shouldClose()
{
    // Comes first, so a close during a save is refused without a question.
    if (m_model->isWorking())
        return false;
    if (!m_model->isEdited())
        return true;
    // A second close request while the question is open must not put another one on top.
    if (m_closeQuestion)
        return false;
    auto* question = new QMessageBox(QMessageBox::Warning, videoEditorText("Save the changes to this video?"),
                                     videoEditorText("Save the changes to this video?"), QMessageBox::NoButton, m_window.get());
    question->setObjectName(QStringLiteral("closeQuestion"));
    question->setInformativeText(videoEditorText("The trimmed part and the volume are lost otherwise."));
    QPushButton* save = question->addButton(videoEditorText("Save"), QMessageBox::AcceptRole);
    question->addButton(videoEditorText("Cancel"), QMessageBox::RejectRole);
    QPushButton* discard = question->addButton(videoEditorText("Don't Save"), QMessageBox::DestructiveRole);
    question->setDefaultButton(save);
    connect(question, &QDialog::finished, question, &QObject::deleteLater);
    question->setWindowModality(Qt::WindowModal);
    QPointer<VideoEditorWindowController> self(this);
    // Cancel matches neither button and does nothing, which leaves the window and the edit as they
    // were.
    connect(question, &QMessageBox::buttonClicked, this, [self, save, discard](QAbstractButton* button) {
        if (!self)
            return;
        if (button == save)
            self->answered(0);
        else if (button == discard)
            self->answered(2);
    });
    m_closeQuestion = question;
    question->open();
    return false;
}

void VideoEditorWindowController::answered(int button)
{
    QPointer<VideoEditorWindowController> self(this);
    if (button == 2) {
        // Puts the range, volume and sound back before closing, so no discarded edit is left in
        // the model.
        m_model->reset();
        if (m_window)
            m_window->closeNow();
        return;
    }
    // The lambda captures nothing and takes the pointer as a parameter. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the lambda object, which is gone after
    // this statement while the save still waits.
    [](QPointer<VideoEditorWindowController> controller) -> QCoro::Task<> {
        if (!controller)
            co_return;
        QCoro::Task<bool> saving = controller->saveNow();
        const bool saved = co_await saving;
        // Closes only after a save that succeeded; a failed or cancelled one keeps the window and
        // its edit. The controller is tested again because it may have gone during the wait.
        if (saved && controller && controller->m_window)
            controller->m_window->closeNow();
    }(self);
}

// The order matters: the frame is stored while the window is still visible, then the model stops
// the player and drops loads under way. onClose comes last, because the owner may give up the
// controller in it.
void VideoEditorWindowController::closing()
{
    storeFrame();
    m_model->stop();
    if (onClose)
        onClose();
}

} // namespace tarnwick
