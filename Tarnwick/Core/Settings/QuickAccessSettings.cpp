/*
 * Turns the quick access settings into a JSON object and back, and hashes them.
 */
#include "Tarnwick/Core/Settings/QuickAccessSettings.h"

#include "Tarnwick/Core/JsonReader.h"

namespace tarnwick {

std::optional<QuickAccessSettings> QuickAccessSettings::fromJson(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const JsonReader json(stored.toObject());
    QuickAccessSettings s;
    s.corner = json.value(u"corner", s.corner);
    s.isLarge = json.value(u"isLarge", s.isLarge);
    s.autoCloseSeconds = json.value(u"autoCloseSeconds", s.autoCloseSeconds);
    // A missing key gives an empty optional, which does not equal false, so the flag stays false.
    // Since toJson() leaves it out, a set flag does not survive saving and reading back, and the
    // two values then compare unequal.
    s.legacyTurnedOff = json.optionalBool(u"isEnabled") == false;
    return s;
}

QJsonObject QuickAccessSettings::toJson() const
{
    QJsonObject json;
    json.insert(u"corner", rawValue(corner));
    json.insert(u"isLarge", isLarge);
    json.insert(u"autoCloseSeconds", autoCloseSeconds);
    return json;
}

size_t qHash(const QuickAccessSettings& s, size_t seed)
{
    return qHashMulti(seed, s.corner, s.isLarge, s.autoCloseSeconds, s.legacyTurnedOff);
}

} // namespace tarnwick
