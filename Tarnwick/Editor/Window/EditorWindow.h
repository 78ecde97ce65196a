#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/Editor/Canvas/EditorMenu.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Window/EditorAutosave.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QToolBar;

namespace kestrin {
class Sleeper;
}

namespace tarnwick {

class BottomBar;
class CanvasView;
class CaptureLibrary;
class EditorToolbarController;
class PictureToolbarController;
class HotkeyRegistry;
struct StyleResources;

// The window of one open picture: its menu bar, the toolbar of the current mode, the canvas,
// the bottom bar (the crop bar in its place while cropping) and, over the canvas in picture
// mode, the picture bar. It keeps them in step with its session once per burst of changes,
// opens at a size that shows the whole picture at no more than 100 %, grows when marks pass
// the edge, runs the zoom and file commands, and writes the edit data by itself.
//
// The picture-mode toolbar, the crop bar and the picture bar come from elsewhere and are
// installed into their places; without them picture mode shows no toolbar and cropping keeps
// the bottom bar.
//
// Main thread only.
class EditorWindow : public QMainWindow, public EditorWindowCommands {
    Q_OBJECT

public:
    struct Services {
        CaptureLibrary& library;
        StyleResources& resources;
        // Null when the copy commands have no keys of the user's.
        HotkeyRegistry* shortcuts = nullptr;
        kestrin::Sleeper& sleeper;
    };

    static constexpr std::chrono::milliseconds floatingTime{3000};
    // The symbol of the "Copied" and "Saved" notices.
    static inline const QString doneSymbol = QStringLiteral("checkmark.circle.fill");

    // Called once the window closed, after its edit data were written.
    using OnClose = std::function<void(EditorWindow&)>;

    EditorWindow(std::unique_ptr<EditorSession> session, Services services, OnClose onClose);
    ~EditorWindow() override;

    EditorSession& session() const { return *m_session; }
    CanvasView& canvas() const { return *m_canvas; }
    BottomBar& bottomBar() const { return *m_bottomBar; }
    EditorToolbarController& marksToolbar() const { return *m_toolbarController; }
    EditorMenu& menu() const { return *m_menu; }
    EditorAutosave& autosave() const { return *m_autosave; }

    // Requests for other features (pinning, quitting); nothing happens while unset.
    std::function<void(const AppAction&)> performAction;
    // Whether Escape with nothing to cancel closes the window.
    std::function<bool()> escapeCloses = [] { return false; };

    // Sized to the picture, centred on its screen, brought forward with the keyboard on the
    // canvas; the drag preview is made about a second later.
    void present();
    // Shown, raised and focused, kept above other windows until it gains or loses the focus,
    // or for 3 s at most.
    void bringToFront();
    bool isFloating() const { return m_floating; }

    // --- Zoom ---
    void zoomIn();
    void zoomOut();
    void actualSize();
    void zoomToFit();
    // The bottom bar's button: fit at about 100 %, else 100 %.
    void toggleZoom();
    double fittingMagnification() const;

    // --- Commands that take the picture out ---
    // The picture as it leaves the editor; nothing (after telling the user) when it cannot
    // be made.
    std::optional<QImage> render();
    void save();
    void saveAs();
    void copy(bool thenClose);
    void pinToScreen();
    void exportProject();
    std::optional<QString> dragFile();
    bool isSaving() const { return m_saving; }

    // --- Places for the picture-mode bars ---
    void setPictureToolbar(QToolBar* toolbar);
    void setCropBar(QWidget* bar);
    void setPictureBar(QWidget* bar);
    QWidget* cropBar() const { return m_cropBar; }
    QWidget* pictureBar() const { return m_pictureBar; }

    // The export project's offered name for a capture's suggested file name.
    static QString projectFileName(const QString& suggestedName);

    bool canPerform(WindowCommand command) const override;
    void perform(WindowCommand command) override;

signals:
    // A command that runs on after it returned (save, save as, copy, export) has ended.
    void commandEnded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildContent();
    void installPictureBars(StyleResources& resources);
    void installHooks();
    void observe();
    void scheduleObservation();
    void observationTask();
    void toolChanged();
    void pictureStateChanged();
    void magnificationChanged();
    void positionPictureBar();
    void growWindow(const Rect& before, const Rect& after);
    void fitWindowToImage();
    void setMagnification(double magnification);
    void setFloating(bool floating);
    void announce(const PictureNotice& notice);
    bool busy() const;
    void toast(const QString& title, const QString& symbol);

    static QCoro::Task<> floatAWhile(QPointer<EditorWindow> self, quint64 turn);
    static QCoro::Task<> saveTask(QPointer<EditorWindow> self, CaptureItem item, QImage image);
    static QCoro::Task<> saveAsTask(QPointer<EditorWindow> self, QImage image, double scale, QString name);
    static QCoro::Task<> copyTask(QPointer<EditorWindow> self, QImage image, double scale, bool thenClose);
    static QCoro::Task<> exportTask(QPointer<EditorWindow> self, AnnotationDocument document, QImage base,
                                    double scale, QString name);

    std::unique_ptr<EditorSession> m_session;
    CaptureLibrary& m_library;
    kestrin::Sleeper& m_sleeper;
    OnClose m_onClose;
    AppLog m_log{LogCategory::editor};
    CanvasView* m_canvas = nullptr;
    BottomBar* m_bottomBar = nullptr;
    QWidget* m_container = nullptr;
    std::unique_ptr<EditorToolbarController> m_toolbarController;
    std::unique_ptr<PictureToolbarController> m_pictureToolbarController;
    QPointer<QToolBar> m_pictureToolbar;
    QPointer<QWidget> m_cropBar;
    QPointer<QWidget> m_pictureBar;
    std::unique_ptr<EditorMenu> m_menu;
    std::unique_ptr<EditorAutosave> m_autosave;
    EditorMode m_shownMode = EditorMode::marks;
    std::optional<EditorTool> m_lastTool;
    bool m_observationPending = false;
    bool m_saving = false;
    bool m_floating = false;
    bool m_closed = false;
    quint64 m_floatTurn = 0;
};

} // namespace tarnwick
