#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Commands/EditorCommand.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Editor/Session/AnnotationClipboard.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrin {
class Sleeper;
class UserDefaults;
}

namespace tarnwick {

class CaptureLibrary;
class EditorWindow;
class HotkeyRegistry;
class Pasteboarding;
class SettingsStore;
class ToolStyleStore;
struct StyleResources;

// The editor's one entry point: opens one window per capture (a second open brings it
// forward; an open while the capture still loads does nothing). Files, pictures on the
// clipboard and project files become new captures in the history first, so every window
// edits exactly one capture. Owns what all windows share: the tool styles, which follow the
// drawing-style setting, the style controls' resources and the marks clipboard.
//
// Main thread only; pictures and files are read and decoded on the thread pool.
class EditorCoordinator : public QObject {
    Q_OBJECT

public:
    struct Services {
        CaptureLibrary& library;
        Pasteboarding& pasteboard;
        SettingsStore& settings;
        // Where the tool styles and the last tool are kept.
        kestrin::UserDefaults& defaults;
        // The user's keys of the copy commands; may be null.
        HotkeyRegistry* shortcuts;
        kestrin::Sleeper& sleeper;
    };

    explicit EditorCoordinator(Services services, QObject* parent = nullptr);
    ~EditorCoordinator() override;

    void perform(const EditorCommand& command);
    // Requests of the windows for other features (pinning, quitting).
    std::function<void(const AppAction&)> performAction;
    // Writes the edit data of every open window at once (quitting, uninstalling).
    void saveAll();

    QList<EditorWindow*> windows() const;
    bool isOpening(const QUuid& id) const { return m_opening.contains(id); }
    ToolStyleStore& styleStore() const { return *m_styleStore; }
    AnnotationClipboard& clipboard() { return m_clipboard; }

signals:
    void windowOpened(EditorWindow* window);
    // An open that ended without a window (failed, cancelled or refused).
    void openFailed();
    // A window closed; it is deleted on the next turn of the event loop.
    void windowClosed();

private:
    void open(const CaptureItem& item);
    void openFromClipboard();
    void followDrawingStyle();
    void show(const CaptureItem& item, QImage image, std::optional<AnnotationDocument> document);
    void closed(EditorWindow& window);

    static QCoro::Task<> load(QPointer<EditorCoordinator> self, CaptureItem item);
    static QCoro::Task<std::optional<AnnotationDocument>> document(QPointer<EditorCoordinator> self, CaptureItem item,
                                                                    QImage image);
    static QCoro::Task<> openFile(QPointer<EditorCoordinator> self, std::optional<QString> path);
    static QCoro::Task<> openProject(QPointer<EditorCoordinator> self, QString path);
    static QCoro::Task<> importAndOpen(QPointer<EditorCoordinator> self, ImageDecoder::Decoded decoded,
                                       std::optional<QString> name);

    CaptureLibrary& m_library;
    Pasteboarding& m_pasteboard;
    SettingsStore& m_settings;
    HotkeyRegistry* m_shortcuts;
    kestrin::Sleeper& m_sleeper;
    std::unique_ptr<ToolStyleStore> m_styleStore;
    std::unique_ptr<StyleResources> m_resources;
    AnnotationClipboard m_clipboard;
    std::vector<std::unique_ptr<EditorWindow>> m_windows;
    QSet<QUuid> m_opening;
    AppLog m_log{LogCategory::editor};
};

} // namespace tarnwick
