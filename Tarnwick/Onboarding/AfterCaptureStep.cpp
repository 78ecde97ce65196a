/*
 * Builds the tour page with the choices that follow a screenshot. The style, show, copy and save
 * controls are bound directly to fields of the settings store, so they need no further code once
 * they are made. The login switch has no binding: a toggle passes the wish to the login-item
 * service, and the service's answer is then read back into the switch.
 */
#include "Tarnwick/Onboarding/AfterCaptureStep.h"

#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "Tarnwick/Onboarding/DrawingStylePicker.h"
#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LaunchAtLoginControlling.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// A field of the screenshot settings, written at once and followed when changed elsewhere.
template <class T>
kestrin::Binding<T> screenshotField(SettingsStore& store, T ScreenshotSettings::*field)
{
    // The binding may outlive the store, so it holds a guarded pointer. With the store gone,
    // reading gives the default settings, writing does nothing and following returns an empty
    // connection.
    QPointer<SettingsStore> settings(&store);
    return {[settings, field] { return settings ? settings->screenshot().*field : ScreenshotSettings().*field; },
            [settings, field](const T& value) {
                if (settings)
                    settings->changeScreenshot([&](ScreenshotSettings& s) { s.*field = value; });
            },
            [settings](QObject* receiver, std::function<void()> changed) {
                // All fields share this one signal, so a call does not prove that this field
                // changed; the receiver has to read the value again.
                return settings ? QObject::connect(settings, &SettingsStore::screenshotChanged, receiver, std::move(changed))
                                : QMetaObject::Connection();
            }};
}

QString showTitle(const AfterCaptureAction& action)
{
    switch (action) {
    case AfterCaptureAction::showThumbnail:
        return tourText("Thumbnail");
    case AfterCaptureAction::openEditor:
        return tourText("Editor");
    case AfterCaptureAction::nothing:
        return tourText("Nothing");
    }
    // Reached only by a value outside the cases above, which then gets an empty title.
    return {};
}

} // namespace

AfterCaptureStep::AfterCaptureStep(SettingsStore& store, LaunchAtLoginControlling& launchAtLogin, QWidget* parent)
    : OnboardingPage(tourText("After a screenshot"), tourText("The most important choices; the rest is in Settings."),
                     new QWidget, parent)
    , m_launchAtLogin(launchAtLogin)
    , m_style(new DrawingStylePicker(screenshotField(store, &ScreenshotSettings::drawingStyle)))
    , m_show(new kestrin::SegmentedPicker(
          screenshotField(store, &ScreenshotSettings::afterCapture),
          QList<AfterCaptureAction>{AfterCaptureAction::showThumbnail, AfterCaptureAction::openEditor,
                                    AfterCaptureAction::nothing},
          std::function<QString(const AfterCaptureAction&)>(showTitle)))
    , m_copy(new kestrin::SwitchControl(screenshotField(store, &ScreenshotSettings::copyToClipboard)))
    , m_save(new kestrin::SwitchControl(screenshotField(store, &ScreenshotSettings::saveToFile)))
    , m_launch(new kestrin::SwitchControl)
{
    auto* card = new kestrin::SettingsCard;
    const std::pair<QString, QWidget*> rows[] = {{tourText("Show"), m_show},
                                                 {tourText("Copy to clipboard"), m_copy},
                                                 {tourText("Save to the folder"), m_save},
                                                 {tourText("Launch at login"), m_launch}};
    for (const auto& [title, control] : rows) {
        // The row title doubles as the control's accessible name, so screen readers announce the
        // text that is shown.
        control->setAccessibleName(title);
        card->addRow(new kestrin::SettingRow(title, std::nullopt, std::nullopt, control));
    }
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_style);
    layout->addWidget(card);

    readLaunch();
    // Connected after the first reading, so only later toggles reach the service.
    connect(m_launch, &QAbstractButton::toggled, this, &AfterCaptureStep::flipLaunch);
}

void AfterCaptureStep::flipLaunch(bool on)
{
    // The switch ends on what the service reports, also when registering failed.
    m_launchAtLogin.setEnabled(on);
    readLaunch();
}

void AfterCaptureStep::readLaunch()
{
    // A login item still waiting for approval counts as on. If registering failed and neither
    // holds, the switch falls back to off.
    m_launches = m_launchAtLogin.isEnabled() || m_launchAtLogin.needsApproval();
    // Without the blocker, setChecked would emit toggled whenever the state differs, and
    // flipLaunch would call the service again from within its own reading.
    const QSignalBlocker quiet(m_launch);
    m_launch->setChecked(m_launches);
    // Listeners to the switch's signals hear nothing while it is blocked, so the repaint is asked
    // for directly.
    m_launch->update();
}

} // namespace tarnwick
