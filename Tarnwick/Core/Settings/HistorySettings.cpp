#include "Tarnwick/Core/Settings/HistorySettings.h"

#include "Tarnwick/Core/JsonReader.h"

#include <QtNumeric>

namespace tarnwick {

std::optional<HistorySettings> HistorySettings::fromJson(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const JsonReader json(stored.toObject());
    HistorySettings s;
    s.retentionDays = json.choice(u"retentionDays", retentionChoices, s.retentionDays);
    s.hideDesktopIcons = json.value(u"hideDesktopIcons", s.hideDesktopIcons);
    s.desktopCover = json.value(u"desktopCover", s.desktopCover);
    s.coverColor = json.value(u"coverColor", s.coverColor);
    return s;
}

QJsonObject HistorySettings::toJson() const
{
    QJsonObject json;
    json.insert(u"retentionDays", retentionDays);
    json.insert(u"hideDesktopIcons", hideDesktopIcons);
    json.insert(u"desktopCover", rawValue(desktopCover));
    json.insert(u"coverColor", coverColor);
    return json;
}

std::optional<QDateTime> HistorySettings::expiryDate(const QDateTime& now) const
{
    if (retentionDays < 1)
        return std::nullopt;
    // Whole days of 86,400 s. A period longer than any date can express expires nothing,
    // and neither does an unknown "now": a wrong cut-off would delete the whole history.
    qint64 seconds = 0;
    if (qMulOverflow(retentionDays, qint64(86'400), &seconds))
        return std::nullopt;
    const QDateTime cutoff = now.addSecs(-seconds);
    if (!cutoff.isValid())
        return std::nullopt;
    return cutoff;
}

size_t qHash(const HistorySettings& s, size_t seed)
{
    return qHashMulti(seed, s.retentionDays, s.hideDesktopIcons, s.desktopCover, s.coverColor);
}

} // namespace tarnwick
