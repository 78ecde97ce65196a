#pragma once

#include <QWidget>

#include <functional>

namespace kestrin {
class OnboardingShell;
}

namespace tarnwick {

class OnboardingModel;

// The tour window's content: the kit's onboarding shell with the current step's page in a
// scroll view and the step's footer buttons, which call the model.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    struct Button {
        QString title;
        std::function<void()> action;
    };

    explicit OnboardingView(OnboardingModel& model, QWidget* parent = nullptr);

    kestrin::OnboardingShell* shell() const { return m_shell; }
    // The footer's buttons for the step the model stands on, left to right.
    static QList<Button> buttons(OnboardingModel& model);
    // The page of the step the model stands on.
    static QWidget* page(OnboardingModel& model);

private:
    kestrin::OnboardingShell* m_shell;
};

} // namespace tarnwick
