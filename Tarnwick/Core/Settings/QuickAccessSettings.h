#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <optional>

namespace tarnwick {

// Where the floating thumbnail cards stack, their size, and when they close by themselves.
struct QuickAccessSettings {
    enum class Corner { bottomLeft, bottomRight };

    // Offered to the user; a stored value outside the list is still taken.
    static constexpr std::array<qint64, 6> autoCloseChoices{0, 10, 30, 60, 300, 600};

    Corner corner = Corner::bottomLeft;
    bool isLarge = false;
    // Any stored integer is taken: below 1, the cards stay until closed.
    qint64 autoCloseSeconds = 0;
    // Older versions stored an on/off switch "isEnabled"; true when it said off. Never written.
    bool legacyTurnedOff = false;

    static QuickAccessSettings defaultValue() { return {}; }

    // Fails only when the stored value is not a JSON object.
    static std::optional<QuickAccessSettings> fromJson(const QJsonValue& stored);
    QJsonObject toJson() const;

    friend bool operator==(const QuickAccessSettings&, const QuickAccessSettings&) = default;
};

template <>
struct EnumTraits<QuickAccessSettings::Corner> {
    static constexpr std::array cases{
        std::pair{QuickAccessSettings::Corner::bottomLeft, std::string_view("bottomLeft")},
        std::pair{QuickAccessSettings::Corner::bottomRight, std::string_view("bottomRight")},
    };
};

size_t qHash(const QuickAccessSettings& settings, size_t seed = 0);

} // namespace tarnwick
