#pragma once

#include "Tarnwick/CaptureUI/PendingAnswer.h"
#include "Tarnwick/Recording/RecordingSetupChoosing.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

class KeyGrabbing;
class RecordingSetupModel;
class RecordingSetupView;

// The floating set-up panel under the recording's target. It comes up as the active window,
// so that its size fields take typing, but holds no other keys: typing goes to whatever
// window the user clicks into. While it waits for the choice, Return (keypad Enter alike)
// records, Alt+Return records a GIF and Escape gives up, whichever window has the focus.
// Main thread.
class RecordingSetupPanel final : public RecordingSetupChoosing {
public:
    using SizeTyped = std::function<void(int width, int height)>;
    using VisibleFrame = std::function<GlobalRect(std::optional<quint32> displayID)>;

    static constexpr double gap = 14;
    static constexpr double inset = 24;

    RecordingSetupPanel(std::unique_ptr<RecordingSetupModel> model, SizeTyped onSize, VisibleFrame visibleFrame);
    ~RecordingSetupPanel() override;

    // Builds one panel without showing it, so that the first set-up comes up as quickly as
    // later ones (styles, fonts and the first window of its kind).
    static void warmUp();

    void setOnReady(Ready onReady) override { m_onReady = std::move(onReady); }
    QCoro::Task<RecordingChoice> choose(std::optional<GlobalRect> near, std::optional<DisplayInfo> on,
                                        CoordinateSpace space) override;
    void place(std::optional<GlobalRect> near, std::optional<DisplayInfo> on, CoordinateSpace space) override;
    // Hides the panel and stops the level; only the first answers the waiting choose().
    void done(RecordingChoice choice) override;

    int width() const override;
    int height() const override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    void apply(RecordingSettings& settings) const override;

    kestrin::FloatingPanel& panel() const { return *m_panel; }
    RecordingSetupModel& model() const { return *m_model; }
    RecordingSetupView& view() const { return *m_view; }
    bool isChoosing() const { return m_keys != nullptr; }

private:
    class Keys;
    void ready();
    // Takes the set-up's keys from the whole desktop, or gives them back.
    void holdDesktopKeys(bool hold);
    // Return, Enter and Escape while choosing; true when the key was taken.
    bool key(int key, Qt::KeyboardModifiers modifiers);

    std::unique_ptr<RecordingSetupModel> m_model;
    VisibleFrame m_visibleFrame;
    std::unique_ptr<kestrin::FloatingPanel> m_panel;
    RecordingSetupView* m_view = nullptr;  // owned by the panel
    std::unique_ptr<Keys> m_keys;
    // Return, Enter and Escape taken from the whole desktop while choosing.
    std::unique_ptr<KeyGrabbing> m_desktopKeys;
    // Until the panel is first on screen.
    std::unique_ptr<QObject> m_exposure;
    std::optional<QCoro::Task<>> m_activation;
    Ready m_onReady;
    std::optional<std::function<void(RecordingChoice)>> m_finish;
};

} // namespace tarnwick
