/*
 * Builds the tour page on which the user changes the main global shortcuts. rows() is the one
 * table of what the page lists, and the constructor turns its entries into card rows with a tile,
 * a title and, where Hotkeys knows a name for the action, a recorder for that name. The recorders
 * are also gathered in m_recorders, in table order, for callers that need to reach them.
 */
#include "Tarnwick/Onboarding/ShortcutsStep.h"

#include "KestrinKit/KestrinSettingsUI/IconTile.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "Tarnwick/Onboarding/CardRow.h"
#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Onboarding/TourColors.h"
#include "Tarnwick/Onboarding/TourShortcutRecorder.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarnwick {

// The list is built anew on every call, so the titles go through tourText at that moment and not
// once at start-up.
QList<ShortcutsStep::Row> ShortcutsStep::rows()
{
    return {
        {QStringLiteral("crop"), TourColors::blue, tourText("Capture Area"),
         AppAction::capture(CaptureMode::area, CaptureFollowUp::standard)},
        {QStringLiteral("arrow.up.and.down.text.horizontal"), TourColors::purple, tourText("Scrolling Capture"),
         AppAction::capture(CaptureMode::scrolling, CaptureFollowUp::standard)},
        // The area recording's shortcut, not the full screen's.
        {QStringLiteral("record.circle"), TourColors::red, tourText("Record Screen"), AppAction::record(RecordMode::area)},
        {QStringLiteral("text.viewfinder"), TourColors::green, tourText("Capture Text"),
         AppAction::capture(CaptureMode::area, CaptureFollowUp::recognizeText)},
    };
}

ShortcutsStep::ShortcutsStep(HotkeyRegistry& hotkeys, QWidget* parent)
    : OnboardingPage(tourText("Main shortcuts"),
                     tourText("They work in any app. Click a shortcut and press the keys you want instead."),
                     new kestrin::SettingsCard, parent)
{
    // The cast is unchecked: it holds because the SettingsCard passed to the base class above is
    // the page's content. Pass another kind of widget there and this line must change with it.
    auto* card = static_cast<kestrin::SettingsCard*>(content());
    for (const Row& row : rows()) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new kestrin::IconTile(SymbolIcon::icon(row.symbol, Qt::white), row.tint, 22));
        auto* title = new QLabel(row.title);
        title->setFont(kestrin::SettingsStyle::font(13));
        layout->addWidget(title);
        layout->addStretch(1);
        // A row without a name adds nothing to m_recorders, so an index there matches the row's
        // index only while all rows before it have a recorder.
        if (const std::optional<ShortcutName> name = Hotkeys::name(row.action)) {
            auto* recorder = new TourShortcutRecorder(hotkeys, *name);
            layout->addWidget(recorder);
            m_recorders.append(recorder);
        }
        auto* cardRow = new CardRow(line);
        cardRow->setObjectName(row.title);
        card->addRow(cardRow);
    }
}

} // namespace tarnwick
