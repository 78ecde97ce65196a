/*
 * Builds the tour's first page: a card of bullets and, when reports can be sent, a second card
 * with the switch for them. The switch holds no setting of its own; a binding reads the store,
 * writes the user's answer to it and listens for its changes. The page then looks the switch up
 * among its children to hand it out.
 */
#include "Tarnwick/Onboarding/WelcomeStep.h"

#include "KestrinKit/KestrinDiagnostics/ReportsConsent.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingBullet.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"
#include "Tarnwick/Onboarding/OnboardingText.h"
#include "Tarnwick/Onboarding/TourColors.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// A free function, because the base class wants the finished content before any member of
// WelcomeStep exists.
QWidget* body(SettingsStore& store, bool reportsAvailable)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* bullets = new kestrin::SettingsCard;
    // Plain character pointers keep the table to literals; the text passes through tourText only
    // when the bullet is made.
    struct Bullet {
        const char* symbol;
        QColor tint;
        const char* text;
    };
    for (const Bullet& b : {Bullet{"photo", TourColors::blue, "An area, a window or the whole screen"},
                            Bullet{"pencil.tip.crop.circle", TourColors::orange, "Arrows, frames, hiding what is private"},
                            Bullet{"eraser", TourColors::pink, "The Editor: erase, move and type into the screenshot itself"},
                            Bullet{"video", TourColors::red, "Screen recording with sound"}})
        bullets->addRow(new kestrin::OnboardingBullet(SymbolIcon::icon(QString::fromLatin1(b.symbol), Qt::white), b.tint,
                                                      tourText(b.text)));
    layout->addWidget(bullets);

    if (reportsAvailable) {
        // The binding's functions may be called after the store is gone. The guarded pointer then
        // reads as null: the switch shows off, a flip writes nothing and no connection is made.
        QPointer<SettingsStore> settings(&store);
        kestrin::Binding<bool> sendReports{
            [settings] { return settings && settings->general().sendErrorReports; },
            // Flipping the switch is the user's answer to the consent question.
            [settings](const bool& on) {
                if (!settings)
                    return;
                // Both fields change in one call, so the store never holds a new answer that still
                // counts as not asked.
                settings->changeGeneral([on](GeneralSettings& g) {
                    g.errorReportsAsked = true;
                    g.sendErrorReports = on;
                });
            },
            [settings](QObject* receiver, std::function<void()> changed) {
                return settings ? QObject::connect(settings, &SettingsStore::generalChanged, receiver, std::move(changed))
                                : QMetaObject::Connection();
            }};
        auto* reports = new kestrin::ToggleRow(kestrin::ReportsConsent::onboardingTitle(),
                                         kestrin::ReportsConsent::onboardingExplanation(tourText("General")),
                                         std::move(sendReports));
        auto* card = new kestrin::SettingsCard;
        card->addRow(reports);
        layout->addWidget(card);
    }
    return column;
}

} // namespace

// m_reports is looked up after the base class has received the content, which is why it can be set
// in the initializer list. The search takes the first ToggleRow it meets, so a second one on this
// page would make the result ambiguous. Without reports there is none, and the pointer is null.
WelcomeStep::WelcomeStep(SettingsStore& store, bool reportsAvailable, QWidget* parent)
    : OnboardingPage(tourText("Welcome"),
                     tourText("Screenshots and screen recordings, marks on them, pins above other windows — each one "
                              "shortcut away. Setting up takes a minute."),
                     body(store, reportsAvailable), parent)
    , m_reports(findChild<kestrin::ToggleRow*>())
{
}

} // namespace tarnwick
