/*
 * Builds the tour page that waits for a first screenshot: one card holding a waiting row, a done
 * row and a tips row, made together in the constructor. refresh() picks the visible rows from the
 * model's captured flag, at the end of construction and again when the model emits
 * capturedChanged. The subtitle names the current shortcut and is rebuilt when the hotkey registry
 * reports a change.
 */
#include "Tarnwick/Onboarding/FirstCaptureStep.h"

#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"
#include "Tarnwick/Onboarding/CardRow.h"
#include "Tarnwick/Onboarding/Done.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarnwick {

QString FirstCaptureStep::subtitle(HotkeyRegistry& hotkeys)
{
    // Empty when the area capture has no shortcut; the text then shows a dash in its place.
    const std::optional<QString> keys =
        Hotkeys::shortcutText(hotkeys, AppAction::capture(CaptureMode::area, CaptureFollowUp::standard));
    return tourText("Press %1 and drag over any part of the screen — or use the button below.")
        .arg(keys.value_or(QStringLiteral("—")));
}

FirstCaptureStep::FirstCaptureStep(OnboardingModel& model, HotkeyRegistry& hotkeys, QWidget* parent)
    : OnboardingPage(tourText("Take your first screenshot"), subtitle(hotkeys), new kestrin::SettingsCard, parent)
    , m_model(model)
    , m_hotkeys(hotkeys)
    , m_done(new Done(tourText("Done! The screenshot is ready")))
{
    auto* waiting = new QWidget;
    auto* line = new QHBoxLayout(waiting);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const QColor secondary = kestrin::SettingsStyle::secondary(palette());
    auto* hourglass = new QLabel;
    // The icon is drawn once, in the colour and pixel ratio of this moment, so it does not follow
    // a later palette change.
    hourglass->setPixmap(QPixmap::fromImage(
        SymbolIcon::image(QStringLiteral("hourglass"), fontMetrics().height(), secondary, devicePixelRatioF())));
    auto* text = new QLabel(tourText("Waiting for the screenshot…"));
    kestrin::SettingsStyle::setTextColor(text, secondary);
    line->addWidget(hourglass);
    line->addWidget(text);
    line->addStretch(1);
    m_waiting = new CardRow(waiting);
    auto* done = new CardRow(m_done);
    m_tips = new CardRow(new kestrin::WrappedLabel(tourText("first.tips")));
    // The cast holds because the constructor handed the base a SettingsCard as its content.
    auto* card = static_cast<kestrin::SettingsCard*>(content());
    card->addRow(m_waiting);
    card->addRow(done);
    card->addRow(m_tips);
    connect(&model, &OnboardingModel::capturedChanged, this, &FirstCaptureStep::refresh);
    // A shortcut changed while the page is up shows in its text.
    connect(&hotkeys, &HotkeyRegistry::shortcutChanged, this,
            [this] { subtitleLabel()->setText(subtitle(m_hotkeys)); });
    // The signal tells of changes only, so the rows need this first pass; a page built after the
    // capture then opens on its done state.
    refresh();
}

void FirstCaptureStep::refresh()
{
    const bool captured = m_model.captured();
    m_waiting->setVisible(!captured);
    // The whole row is switched, not just its content, which relies on m_done sitting directly
    // inside its CardRow.
    m_done->parentWidget()->setVisible(captured);
    m_tips->setVisible(captured);
}

} // namespace tarnwick
