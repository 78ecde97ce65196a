#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/KeyboardGrab.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"
#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupView.h"
#include "Tarnwick/SharedUI/PanelPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

namespace tarnwick {

// While the panel waits, the keys of every window of the application come here first.
class RecordingSetupPanel::Keys final : public QObject {
public:
    explicit Keys(RecordingSetupPanel& panel) : m_panel(panel) { qApp->installEventFilter(this); }
    ~Keys() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool press = event->type() == QEvent::KeyPress;
        if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        // An open menu (the microphones) keeps its Return and Escape.
        if (QApplication::activePopupWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (press && m_panel.key(key->key(), key->modifiers()))
            return true;
        return forwardToPanel(static_cast<QWidget*>(watched), event);
    }

private:
    // Qt hands the keys to the widget holding the keyboard (the panel's view) rather than
    // to the focused field, and the window manager may leave another of our windows (the
    // frame the area was drawn in) active: what is typed is meant for the panel's field.
    bool forwardToPanel(QWidget* widget, QEvent* event)
    {
        QWidget* panel = m_panel.m_panel.get();
        QWidget* target = panel->focusWidget();
        // A key the field leaves goes on to its parents, through here again: not back to it.
        if (!target || widget == target || m_forwarding)
            return false;
        {
            const QScopedValueRollback forwarding(m_forwarding, true);
            QApplication::sendEvent(target, event);
        }
        // Tab moved on, but an inactive window's field gets no focus-in to select its text:
        // what is typed next replaces the size, as it would in an active panel.
        if (QWidget* next = panel->focusWidget(); next != target) {
            if (auto* field = qobject_cast<QLineEdit*>(next))
                field->selectAll();
        }
        return true;
    }

    RecordingSetupPanel& m_panel;
    bool m_forwarding = false;
};

RecordingSetupPanel::RecordingSetupPanel(std::unique_ptr<RecordingSetupModel> model, SizeTyped onSize,
                                         VisibleFrame visibleFrame)
    : m_model(std::move(model)),
      m_visibleFrame(std::move(visibleFrame)),
      m_panel(std::make_unique<kestrin::FloatingPanel>(QRect(), kestrin::WindowLevel::status,
                                                       kestrin::PanelBehaviour{.focusable = true, .shadow = true}))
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
    m_keyboardGrab.reset();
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
    // Holding the keyboard lets Return and Escape reach the panel whichever window has the
    // focus, and typing reach its fields while the application is not active. A grab that
    // never holds (another program keeps the keyboard) leaves the buttons, and readiness
    // after a while.
    m_keyboardGrab = std::make_unique<KeyboardGrab>(m_view);
    QObject::connect(m_keyboardGrab.get(), &KeyboardGrab::held, m_view, [this] { ready(); });
    if (m_keyboardGrab->isHeld())
        ready();
    else
        QTimer::singleShot(KeyboardGrab::retryTime * 2, m_view, [this] { ready(); });
    co_return co_await answer;
}

void RecordingSetupPanel::ready()
{
    if (m_onReady && m_finish)
        std::exchange(m_onReady, {})();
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
    m_keyboardGrab.reset();
    m_model->setListening(false);
    m_model->monitor().stop();
    m_model->setLevel(0);
    m_panel->orderOut();
    if (m_finish)
        std::exchange(m_finish, std::nullopt).value()(choice);
}

} // namespace tarnwick
