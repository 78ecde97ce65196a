#pragma once

#include "Tarnwick/CaptureLibrary/VideoDestination.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Settings/RecordingEnums.h"
#include "Tarnwick/Platform/Media/VideoEncoding.h"
#include "Tarnwick/VideoEditor/CompressionSheet.h"
#include "Tarnwick/VideoEditor/VideoEditorServices.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class VideoEditorModel;
class VideoEditorView;
class VideoEditorWindow;

// Owns one video editor window: builds it around the editor view, sizes it to the recording,
// saves with the stored save settings (asking for a file where they say so), shows the
// compression sheet, and guards closing: refused while saving, asked about when edited.
class VideoEditorWindowController final : public QObject {
    Q_OBJECT

public:
    // Every editor window keeps its frame under this one name.
    static constexpr QStringView frameKey = u"Video Editor";

    VideoEditorWindowController(CaptureItem item, VideoEditorServices services, QObject* parent = nullptr);
    ~VideoEditorWindowController() override;

    VideoEditorModel& model() const { return *m_model; }
    // None until makeWindow().
    VideoEditorWindow* window() const { return m_window.get(); }
    VideoEditorView* view() const { return m_view; }
    VideoEditorWindow* makeWindow();

    // The first content size for the recording, on a screen whose visible frame is given
    // (none: no screen).
    static QSizeF size(const CaptureItem& item, std::optional<QSizeF> visibleFrame);

    // Save with the stored settings; true when something was saved.
    QCoro::Task<bool> saveNow();
    QCoro::Task<bool> save(VideoEncoding encoding, VideoDestination destination);
    QCoro::Task<std::optional<QString>> askForFile(std::optional<RecordingFileFormat> format);
    void showCompression();
    // The name and type the save panel offers: the container of the format, or the
    // recording's own without one.
    std::pair<QString, FileType> offeredFile(std::optional<RecordingFileFormat> format) const;

    // Shown while the window is open.
    CompressionSheet* sheet() const { return m_sheet; }
    QMessageBox* closeQuestion() const { return m_closeQuestion; }

    // Run once the window is closing.
    std::function<void()> onClose;

private:
    bool shouldClose();
    void closing();
    void answered(int button);
    void storeFrame();

    VideoEditorServices m_services;
    std::unique_ptr<VideoEditorModel> m_model;
    std::unique_ptr<VideoEditorWindow> m_window;
    VideoEditorView* m_view = nullptr;
    QPointer<CompressionSheet> m_sheet;
    QPointer<QMessageBox> m_closeQuestion;
};

} // namespace tarnwick
