#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/WindowsOverPanels.h"
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupView.h"
#include "Tarnwick/SharedUI/PanelPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QLineEdit>

#include <utility>

namespace tarnwick {

namespace {

// The set-up's own keys. Alt+Return is a chord of its own on X.
const Shortcut setupKeys[] = {
    {Qt::Key_Return, {}},
    {Qt::Key_Return, Qt::AltModifier},
    {Qt::Key_Enter, {}},
    {Qt::Key_Enter, Qt::AltModifier},
    {Qt::Key_Escape, {}},
};

// Calls `exposed` once, when the window is first on screen.
class SetupPanelExposure final : public QObject {
public:
    SetupPanelExposure(QWindow& window, std::function<void()> exposed) : m_exposed(std::move(exposed))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && m_exposed)
            std::exchange(m_exposed, {})();
        return false;
    }

private:
    std::function<void()> m_exposed;
};

} // namespace

// While the panel waits, Return, Enter and Escape typed into any window of the application
// come here first; every other key stays where it was typed.
class RecordingSetupPanel::Keys final : public QObject {
public:
    explicit Keys(RecordingSetupPanel& panel) : m_panel(panel) { qApp->installEventFilter(this); }
    ~Keys() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        // An open menu (the microphones) keeps its Return and Escape, and so does a window of
        // ours that came up over the set-up (an alert, the settings).
        if (QApplication::activePopupWidget()
            || kestrin::WindowsOverPanels::isLifted(static_cast<QWidget*>(watched)->window()))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return m_panel.key(key->key(), key->modifiers());
    }

private:
    RecordingSetupPanel& m_panel;
};

RecordingSetupPanel::RecordingSetupPanel(std::unique_ptr<RecordingSetupModel> model, SizeTyped onSize,
                                         VisibleFrame visibleFrame)
    : m_model(std::move(model)),
      m_visibleFrame(std::move(visibleFrame)),
      m_panel(std::make_unique<kestrin::FloatingPanel>(QRect(), kestrin::WindowLevel::status,
                                                       kestrin::PanelBehaviour{.focusable = true, .shadow = true,
                                                                               .beneathNewWindows = true}))
{
    const int margin = RecordingStyle::shadowMargin(m_panel->isTranslucent());
    m_view = new RecordingSetupView(*m_model, std::move(onSize), [this](RecordingChoice choice) { done(choice); },
                                    margin);
    m_panel->setContent(m_view);
    m_view->adjustSize();
    m_panel->resize(m_view->sizeHint());
    m_panel->setCornerRadius((m_view->sizeHint().height() - 2 * margin) / 2.0);
    // The panel grows with a longer microphone name, its left edge kept.
    QObject::connect(m_model.get(), &RecordingSetupModel::microphoneChanged, m_view, [this] {
        m_view->adjustSize();
        m_panel->resize(m_view->sizeHint());
    });
}

RecordingSetupPanel::~RecordingSetupPanel()
{
    m_keys.reset();
    m_exposure.reset();
    m_desktopKeys.reset();
    if (m_model)
        m_model->setListening(false);
    if (m_panel)
        m_panel->orderOut();
}

void RecordingSetupPanel::warmUp()
{
    auto model = std::make_unique<RecordingSetupModel>(Size{1920, 1080}, true, RecordingSettings(),
                                                       MicrophoneChoices(), nullptr);
    RecordingSetupPanel panel(std::move(model), nullptr, [](std::optional<quint32>) { return GlobalRect(); });
    panel.panel().ensurePolished();
    panel.panel().content()->ensurePolished();
    panel.panel().winId();
}

int RecordingSetupPanel::width() const
{
    return m_model->width();
}

int RecordingSetupPanel::height() const
{
    return m_model->height();
}

void RecordingSetupPanel::setWidth(int width)
{
    m_model->setWidth(width);
}

void RecordingSetupPanel::setHeight(int height)
{
    m_model->setHeight(height);
}

void RecordingSetupPanel::apply(RecordingSettings& settings) const
{
    m_model->apply(settings);
}

void RecordingSetupPanel::place(std::optional<GlobalRect> near, std::optional<DisplayInfo> on, CoordinateSpace)
{
    const GlobalRect visible = m_visibleFrame(on ? std::optional(on->id) : std::nullopt);
    const GlobalRect anchor = near.value_or(visible);
    const QSize size = m_panel->size();
    const GlobalPoint origin = PanelPlacement::below(anchor, Size{double(size.width()), double(size.height())}, visible,
                                                     gap, inset);
    m_panel->move(OwnWindowsAside::screenRect(GlobalRect(origin.x, origin.y, 1, 1)).topLeft());
}

QCoro::Task<RecordingChoice> RecordingSetupPanel::choose(std::optional<GlobalRect> near,
                                                         std::optional<DisplayInfo> on, CoordinateSpace space)
{
    PendingAnswer<RecordingChoice> answer;
    m_finish = answer.answerer();
    place(near, on, space);
    m_model->setListening(true);
    m_model->listen();
    m_panel->orderFront();
    // Asked of the window manager as a pager would, so that the panel becomes the active
    // window (and its fields take typing) even while the application is not active.
    m_activation.emplace(kestrin::AppWindows::activate(m_panel.get()));
    if (QLineEdit* width = m_view->widthField()) {
        width->setFocus(Qt::OtherFocusReason);
        width->selectAll();
    } else {
        m_view->setFocus(Qt::OtherFocusReason);
    }
    m_keys = std::make_unique<Keys>(*this);
    // Passive grabs on the root: the set-up's keys reach it whichever window, ours or
    // another program's, has the focus, and no other key is taken from anyone. A window of
    // ours above the set-up has them to itself while it is there.
    m_desktopKeys = std::make_unique<LiveKeyGrabber>();
    QObject::connect(m_desktopKeys.get(), &KeyGrabbing::pressed, m_view,
                     [this](const Shortcut& pressed) { key(pressed.key, pressed.modifiers); });
    QObject::connect(&kestrin::WindowsOverPanels::instance(), &kestrin::WindowsOverPanels::liftedChanged,
                     m_desktopKeys.get(), [this](bool windowAbove) { holdDesktopKeys(!windowAbove); });
    holdDesktopKeys(!kestrin::WindowsOverPanels::anyLifted());
    // Ready once on screen: the keys are held from here on.
    QWindow* window = m_panel->windowHandle();
    if (window && !window->isExposed())
        m_exposure = std::make_unique<SetupPanelExposure>(*window, [this] { ready(); });
    else
        ready();
    co_return co_await answer;
}

void RecordingSetupPanel::ready()
{
    // The owner readies the recorder now, which holds this thread for a while: the window
    // manager gives the panel the keyboard meanwhile, so that what is typed waits in its
    // queue instead of going to the window that had the focus.
    kestrin::AppWindows::activateNow(m_panel.get());
    if (m_onReady && m_finish)
        std::exchange(m_onReady, {})();
}

void RecordingSetupPanel::holdDesktopKeys(bool hold)
{
    // Given up already, its grabs on their way out.
    if (!m_desktopKeys)
        return;
    for (const Shortcut& chord : setupKeys) {
        if (!hold)
            m_desktopKeys->ungrab(chord);
        else if (m_desktopKeys->grab(chord) != KeyGrabbing::GrabResult::grabbed)
            AppLog(LogCategory::app).warn(QStringLiteral("Recording set-up: %1 reaches it only from our own windows")
                                              .arg(chord.portableText()));
    }
}

bool RecordingSetupPanel::key(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The number being typed counts, whether or not the panel is the active window.
        m_view->commitTyping();
        const bool gif = modifiers.testFlag(Qt::AltModifier) || m_model->makesGIF();
        done(gif ? RecordingChoice::gif : RecordingChoice::video);
        return true;
    }
    case Qt::Key_Escape:
        done(RecordingChoice::cancelled);
        return true;
    default:
        return false;
    }
}

void RecordingSetupPanel::done(RecordingChoice choice)
{
    m_keys.reset();
    m_exposure.reset();
    // The grabber may be the caller, still reading its events: it goes, with its grabs, on
    // the next turn of the loop.
    if (m_desktopKeys)
        m_desktopKeys.release()->deleteLater();
    m_model->setListening(false);
    m_model->monitor().stop();
    m_model->setLevel(0);
    m_panel->orderOut();
    if (m_finish)
        std::exchange(m_finish, std::nullopt).value()(choice);
}

} // namespace tarnwick
