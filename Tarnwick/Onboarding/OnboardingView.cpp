/*
 * Joins the model to the onboarding shell: the shell is given two callbacks, one building the
 * current step's page in a scroll view, the other its footer buttons. Both read model.step() when
 * they are called, so page and buttons follow the flow. Clicks go back to the model, which moves
 * the flow, finishes, relaunches or starts a capture.
 */
#include "Tarnwick/Onboarding/OnboardingView.h"

#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingShell.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "Tarnwick/Onboarding/AfterCaptureStep.h"
#include "Tarnwick/Onboarding/FirstCaptureStep.h"
#include "Tarnwick/Onboarding/MorePermissionsStep.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Onboarding/ScreenRecordingStep.h"
#include "Tarnwick/Onboarding/ShortcutsStep.h"
#include "Tarnwick/Onboarding/WelcomeStep.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarnwick {

// Makes a new page without a parent on each call; the caller has to take it over, as the
// constructor does by adding it to a layout. Pages keep references to the model or its services,
// so those must outlive them.
QWidget* OnboardingView::page(OnboardingModel& model)
{
    const OnboardingServices& services = model.services();
    switch (model.step()) {
    case TourStep::screenRecording:
        return new ScreenRecordingStep(model);
    case TourStep::morePermissions:
        return new MorePermissionsStep(model.morePermissions(), services.wasRequested);
    case TourStep::shortcuts:
        return new ShortcutsStep(services.hotkeys);
    case TourStep::afterCapture:
        return new AfterCaptureStep(services.settings, services.launchAtLogin);
    case TourStep::firstCapture:
        return new FirstCaptureStep(model, services.hotkeys);
    case TourStep::welcome:
        break;
    }
    // Reached for welcome. An unset reportsAvailable counts as no, since calling an empty
    // std::function would throw.
    return new WelcomeStep(services.settings, services.reportsAvailable && services.reportsAvailable());
}

QList<OnboardingView::Button> OnboardingView::buttons(OnboardingModel& model)
{
    // The actions hold the model weakly, because a button may still exist when the model is gone;
    // a click then does nothing.
    QPointer<OnboardingModel> m(&model);
    const auto goOn = [m] {
        if (m)
            m->goOn();
    };
    const auto finish = [m] {
        if (m)
            m->finish();
    };
    switch (model.step()) {
    case TourStep::screenRecording:
        // The permission as it was when the tour opened. Without it goOn() would refuse to leave
        // this step, so relaunching is the one button offered.
        if (model.screenRecordingGranted())
            return {{tourText("Next"), goOn}};
        return {{tourText("Relaunch"), [m] {
                     if (m)
                         m->relaunch();
                 }}};
    case TourStep::morePermissions:
        // Both move on without asking for anything.
        return {{tourText("Later"), goOn}, {tourText("Next"), goOn}};
    case TourStep::shortcuts:
    case TourStep::afterCapture:
        return {{tourText("Next"), goOn}};
    case TourStep::firstCapture:
        // The step stays the same when the capture arrives, but the buttons differ, so the footer
        // has to be rebuilt on capturedChanged.
        if (model.captured())
            return {{tourText("Done"), finish}};
        // Capture Area does not finish the tour: it sends the action out, and the page moves to
        // its done state once noteCapture() hears of the delivered capture. Skip finishes without
        // one.
        return {{tourText("Skip"), finish}, {tourText("Capture Area"), [m] {
                                                  if (m && m->perform)
                                                      m->perform(AppAction::capture(CaptureMode::area,
                                                                                    CaptureFollowUp::standard));
                                              }}};
    case TourStep::welcome:
        break;
    }
    return {{tourText("Get Started"), goOn}};
}

OnboardingView::OnboardingView(OnboardingModel& model, QWidget* parent) : QWidget(parent)
{
    // Holds the model by reference, so the model must outlive this view; the window controller
    // deletes the window first for that reason.
    const auto content = [&model]() -> QWidget* {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 26, 0, 16);
        column->addWidget(page(model));
        // Takes up the spare height, so a short page stays at the top.
        column->addStretch(1);
        auto* scroll = new QScrollArea;
        // Lets the inner widget follow the viewport's width, which the switched-off horizontal
        // scroll bar depends on.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(inner);
        // After setWidget(), which turns the filling on: the shell's background shows through.
        inner->setAutoFillBackground(false);
        return scroll;
    };
    const auto footer = [&model]() {
        QList<QAbstractButton*> made;
        const QList<Button> wanted = buttons(model);
        for (int i = 0; i < wanted.size(); ++i) {
            // The last button is the main one and answers Return. With two buttons, i = 1 gives 1
            // + 1 == 2, so the right-hand one is chosen; a single button is chosen at i = 0.
            const bool last = i + 1 == wanted.size();
            auto* button = new kestrin::PillButton(wanted[i].title, last);
            // The button is also the context object, so the connection ends with it; the action is
            // copied into the connection and outlives the local list.
            QObject::connect(button, &QAbstractButton::clicked, button, wanted[i].action);
            if (last)
                kestrin::OnboardingShell::answerReturn(button);
            made.append(button);
        }
        return made;
    };
    m_shell = new kestrin::OnboardingShell(&model.flow(), content, footer);
    // Without this the footer would go on offering Skip and Capture Area after the screenshot.
    connect(&model, &OnboardingModel::capturedChanged, m_shell, &kestrin::OnboardingShell::refreshButtons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
}

} // namespace tarnwick
