#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Onboarding/OnboardingServices.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace tarnwick {

class OnboardingModel;
class OnboardingWindow;

// The application shell's way into the welcome tour: whether it is needed, showing it (one
// window at a time, each with a model of its own), starting it over, passing a delivered
// capture on to it, and recording when it counts as finished. Main thread.
class OnboardingWindowController : public QObject {
    Q_OBJECT

public:
    explicit OnboardingWindowController(OnboardingServices services, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Every action the tour sends goes here (to the action router).
    std::function<void(const AppAction&)> perform;

    // The tour is not finished, or screen capture is not permitted.
    bool isNeeded() const;
    // Brings an open tour forward, or opens a new one where the settings say.
    void show();
    // Closes an open tour, clears its progress and opens it from the start.
    void restart();
    void noteCapture();

    // While the tour is open.
    QWidget* window() const;
    OnboardingModel* model() const { return m_model.get(); }

private:
    void windowWillClose();

    OnboardingServices m_services;
    QPointer<OnboardingWindow> m_window;
    std::unique_ptr<OnboardingModel> m_model;
};

} // namespace tarnwick
