#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace tarnwick {

// How long captures stay in the history, and how the desktop icons are covered while capturing.
struct HistorySettings {
    enum class DesktopCover { wallpaper, color };

    // In the order offered to the user; 0 (for ever) comes last.
    static constexpr std::array<qint64, 5> retentionChoices{1, 7, 30, 90, 0};

    qint64 retentionDays = 30; // 0 keeps captures for ever
    bool hideDesktopIcons = false;
    DesktopCover desktopCover = DesktopCover::wallpaper;
    QString coverColor = QStringLiteral("#1E1E1E"); // taken as stored, not checked

    static HistorySettings defaultValue() { return {}; }

    // Fails only when the stored value is not a JSON object.
    static std::optional<HistorySettings> fromJson(const QJsonValue& stored);
    QJsonObject toJson() const;

    // Captures dated before this have outlived the retention period; nothing when nothing expires.
    std::optional<QDateTime> expiryDate(const QDateTime& now) const;

    friend bool operator==(const HistorySettings&, const HistorySettings&) = default;
};

template <>
struct EnumTraits<HistorySettings::DesktopCover> {
    static constexpr std::array cases{
        std::pair{HistorySettings::DesktopCover::wallpaper, std::string_view("wallpaper")},
        std::pair{HistorySettings::DesktopCover::color, std::string_view("color")},
    };
};

size_t qHash(const HistorySettings& settings, size_t seed = 0);

} // namespace tarnwick
