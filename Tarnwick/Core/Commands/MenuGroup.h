#pragma once

#include "Tarnwick/Core/RawEnum.h"

#include <QList>

#include <optional>

namespace tarnwick {

enum class MenuItem;

// The sections of the status menu, in menu order.
enum class MenuGroup { capture = 0, record = 1, textAndPins = 2, editAndHistory = 3, thumbnails = 4 };

// The texts are the case names, used in logs only.
template <>
struct EnumTraits<MenuGroup> {
    static constexpr std::array cases{
        std::pair{MenuGroup::capture, std::string_view("capture")},
        std::pair{MenuGroup::record, std::string_view("record")},
        std::pair{MenuGroup::textAndPins, std::string_view("textAndPins")},
        std::pair{MenuGroup::editAndHistory, std::string_view("editAndHistory")},
        std::pair{MenuGroup::thumbnails, std::string_view("thumbnails")},
    };
};

// Nothing outside 0...4.
std::optional<MenuGroup> menuGroupFromInt(int value);

// The group's entries, in MenuItem order.
QList<MenuItem> items(MenuGroup group);

} // namespace tarnwick
