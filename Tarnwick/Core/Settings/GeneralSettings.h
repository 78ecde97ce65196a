#pragma once

#include "Tarnwick/Core/Commands/MenuItem.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace tarnwick {

// The menu-bar icon, which status-menu entries move into "More", the welcome tour's
// progress and the answer on error reports.
struct GeneralSettings {
    bool showMenuBarIcon = true;
    MenuItemSet hiddenMenuItems = defaultHiddenMenuItems();
    // Any stored integer is taken: the tour starts afresh from a step it does not know.
    qint64 onboardingStep = 0;
    bool onboardingFinished = false;
    bool sendErrorReports = false;
    bool errorReportsAsked = false;

    // Fourteen of the entries; the eight most used stay in the menu itself.
    static MenuItemSet defaultHiddenMenuItems();
    static GeneralSettings defaultValue() { return {}; }

    // Fails only when the stored value is not a JSON object.
    static std::optional<GeneralSettings> fromJson(const QJsonValue& stored);
    QJsonObject toJson() const;

    friend bool operator==(const GeneralSettings&, const GeneralSettings&) = default;
};

size_t qHash(const GeneralSettings& settings, size_t seed = 0);

} // namespace tarnwick
