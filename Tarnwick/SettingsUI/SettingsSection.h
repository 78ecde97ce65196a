#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsSectionInfo.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QList>

namespace tarnwick {

// The sections of the settings window, in sidebar order; the raw value is the case name.
enum class SettingsSection { general, menu, screenshots, capture, recording, quickAccess, history, text, shortcuts, about };

template <>
struct EnumTraits<SettingsSection> {
    static constexpr std::array cases{
        std::pair{SettingsSection::general, std::string_view("general")},
        std::pair{SettingsSection::menu, std::string_view("menu")},
        std::pair{SettingsSection::screenshots, std::string_view("screenshots")},
        std::pair{SettingsSection::capture, std::string_view("capture")},
        std::pair{SettingsSection::recording, std::string_view("recording")},
        std::pair{SettingsSection::quickAccess, std::string_view("quickAccess")},
        std::pair{SettingsSection::history, std::string_view("history")},
        std::pair{SettingsSection::text, std::string_view("text")},
        std::pair{SettingsSection::shortcuts, std::string_view("shortcuts")},
        std::pair{SettingsSection::about, std::string_view("about")},
    };
};

namespace SettingsSections {

QList<SettingsSection> all();
// Looked up in the current language at each call.
QString title(SettingsSection section);
QString symbol(SettingsSection section);
QColor tint(SettingsSection section);
kestrin::SettingsSectionInfo info(SettingsSection section);
// The sidebar's three blocks: general and menu; the capture features; shortcuts and about.
QList<QList<SettingsSection>> blocks();
QList<QList<kestrin::SettingsSectionInfo>> blockInfos();

} // namespace SettingsSections

} // namespace tarnwick
