#pragma once

#include "Tarnwick/CaptureUI/PendingAnswer.h"
#include "Tarnwick/Recording/RecordingSetupChoosing.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

class KeyboardGrab;

// The least set-up there is: a small bar below the target with its size and Record (the
// default, Return), GIF and Cancel (Escape). It holds the keyboard while it is up, so that
// Return and Escape reach it whatever window has the focus. The options stay as stored.
class RecordingPrompt final : public RecordingSetupChoosing {
public:
    using VisibleFrame = std::function<GlobalRect(std::optional<quint32> displayID)>;

    RecordingPrompt(int width, int height, const RecordingSettings& settings, VisibleFrame visibleFrame);
    ~RecordingPrompt() override;

    // Builds one prompt without showing it, so that the first one a user asks for comes up
    // as quickly as later ones (styles, fonts and the window system's first window of it).
    static void warmUp();

    QCoro::Task<RecordingChoice> choose(std::optional<GlobalRect> near, std::optional<DisplayInfo> on,
                                        CoordinateSpace space) override;
    void place(std::optional<GlobalRect> near, std::optional<DisplayInfo> on, CoordinateSpace space) override;
    void done(RecordingChoice choice) override;
    void setOnReady(Ready onReady) override { m_onReady = std::move(onReady); }

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void setWidth(int width) override;
    void setHeight(int height) override;
    void apply(RecordingSettings& settings) const override;

    kestrin::FloatingPanel& panel() const { return *m_panel; }

private:
    class Keys;
    void showSize();
    void ready();

    int m_width;
    int m_height;
    bool m_makesGIF;
    VisibleFrame m_visibleFrame;
    std::unique_ptr<kestrin::FloatingPanel> m_panel;
    QLabel* m_size = nullptr;  // owned by the panel
    std::unique_ptr<KeyboardGrab> m_keyboardGrab;
    Ready m_onReady;
    std::optional<RecordingChoice> m_choice;
    PendingAnswer<RecordingChoice> m_answer;
};

} // namespace tarnwick
