/*
 * Owns the tour's window and model as a pair: show() makes both, and closing the window drops
 * both. Any way of closing, by the user, by finish() or by restart(), runs through the window's
 * closing signal into windowWillClose(), which records the result and schedules the deletions.
 * Captures and actions pass between the application and the model through this class.
 */
#include "Tarnwick/Onboarding/OnboardingWindowController.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingView.h"
#include "Tarnwick/Onboarding/OnboardingWindow.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarnwick {

OnboardingWindowController::OnboardingWindowController(OnboardingServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

// Deleting the window sends no close event, so windowWillClose() does not run and nothing is
// recorded.
OnboardingWindowController::~OnboardingWindowController()
{
    // The window goes before the model its pages read.
    delete m_window.data();
}

bool OnboardingWindowController::isNeeded() const
{
    // A finished tour is needed again if the permission has since been withdrawn.
    return !m_services.settings.general().onboardingFinished || !m_services.permissions.isScreenCaptureGranted();
}

QWidget* OnboardingWindowController::window() const
{
    return m_window.data();
}

void OnboardingWindowController::show()
{
    if (m_window) {
        kestrin::AppWindows::show(m_window);
        return;
    }
    m_model = std::make_unique<OnboardingModel>(m_services);
    // The model is deleted with a delay and may outlive this controller, so its callbacks hold the
    // controller weakly.
    QPointer<OnboardingWindowController> self(this);
    m_model->perform = [self](const AppAction& action) {
        if (self && self->perform)
            self->perform(action);
    };
    // close() runs windowWillClose() at once, while the model's finish() is still on the stack.
    m_model->onFinish = [self] {
        if (self && self->m_window)
            self->m_window->close();
    };
    m_window = new OnboardingWindow(new OnboardingView(*m_model));
    connect(m_window, &OnboardingWindow::closing, this, &OnboardingWindowController::windowWillClose);
    // The size has to be settled before the frame can be centred.
    m_window->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    kestrin::AppWindows::show(m_window);
}

void OnboardingWindowController::restart()
{
    // Closes synchronously and may set onboardingFinished, so the flags are cleared afterwards. It
    // also empties m_window, which makes show() open a new tour.
    if (m_window)
        m_window->close();
    m_services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingFinished = false; });
    m_services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingStep = 0; });
    show();
}

void OnboardingWindowController::noteCapture()
{
    // A capture delivered with no tour open is ignored.
    if (m_model)
        m_model->noteCapture();
}

// Closed in any way while screen capture is permitted, and was when the tour opened: the
// tour counts as finished. A permission granted meanwhile needs the relaunch first.
void OnboardingWindowController::windowWillClose()
{
    if (m_model && m_model->screenRecordingGranted() && m_services.permissions.isScreenCaptureGranted())
        m_services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingFinished = true; });
    if (m_window) {
        // Deferred because the window is still inside its own closeEvent(). Emptying m_window
        // right away lets show() open a new tour before the old window is gone.
        m_window->deleteLater();
        m_window = nullptr;
    }
    // Released after the window, whose pages read it.
    if (m_model)
        m_model.release()->deleteLater();
}

} // namespace tarnwick
