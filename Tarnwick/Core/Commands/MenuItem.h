/*
 * Defines the entries of the status menu as one enum, with a text for each and two lookups that
 * give an entry's action and its section. The enum and the table list the same entries, and
 * items() walks that list to fill a section. MenuGroup.h declares this enum ahead without
 * including this header, which avoids a circular include.
 */
#pragma once

#include "Tarnwick/Core/Commands/MenuGroup.h"
#include "Tarnwick/Core/RawEnum.h"

#include <QSet>

namespace tarnwick {

// Enough for declaring action(); code that calls it has to include AppAction.h for the full type.
class AppAction;

// The 22 entries of the status menu; the raw texts are stored in GeneralSettings.hiddenMenuItems.
enum class MenuItem {
    // Order matters: entries of one section are shown in this order. The sections also follow one
    // another here, with 6, 3, 4, 5 and 4 entries.
    captureArea,
    capturePreviousArea,
    captureFullscreen,
    captureWindow,
    captureScrolling,
    captureTimed,
    recordArea,
    recordWindow,
    recordFullscreen,
    recognizeText,
    recognizeTextFromFile,
    captureAndPin,
    pinLast,
    editLast,
    editClipboard,
    openFile,
    history,
    desktopIcons,
    restoreThumbnail,
    saveAllThumbnails,
    closeAllThumbnails,
    toggleThumbnails,
};

template <>
struct EnumTraits<MenuItem> {
    // Changing a text here would leave hidden entries saved under the old text without a match, so
    // an enumerator can be renamed but its text should stay.
    static constexpr std::array cases{
        std::pair{MenuItem::captureArea, std::string_view("captureArea")},
        std::pair{MenuItem::capturePreviousArea, std::string_view("capturePreviousArea")},
        std::pair{MenuItem::captureFullscreen, std::string_view("captureFullscreen")},
        std::pair{MenuItem::captureWindow, std::string_view("captureWindow")},
        std::pair{MenuItem::captureScrolling, std::string_view("captureScrolling")},
        std::pair{MenuItem::captureTimed, std::string_view("captureTimed")},
        std::pair{MenuItem::recordArea, std::string_view("recordArea")},
        std::pair{MenuItem::recordWindow, std::string_view("recordWindow")},
        std::pair{MenuItem::recordFullscreen, std::string_view("recordFullscreen")},
        std::pair{MenuItem::recognizeText, std::string_view("recognizeText")},
        std::pair{MenuItem::recognizeTextFromFile, std::string_view("recognizeTextFromFile")},
        std::pair{MenuItem::captureAndPin, std::string_view("captureAndPin")},
        std::pair{MenuItem::pinLast, std::string_view("pinLast")},
        std::pair{MenuItem::editLast, std::string_view("editLast")},
        std::pair{MenuItem::editClipboard, std::string_view("editClipboard")},
        std::pair{MenuItem::openFile, std::string_view("openFile")},
        std::pair{MenuItem::history, std::string_view("history")},
        std::pair{MenuItem::desktopIcons, std::string_view("desktopIcons")},
        std::pair{MenuItem::restoreThumbnail, std::string_view("restoreThumbnail")},
        std::pair{MenuItem::saveAllThumbnails, std::string_view("saveAllThumbnails")},
        std::pair{MenuItem::closeAllThumbnails, std::string_view("closeAllThumbnails")},
        std::pair{MenuItem::toggleThumbnails, std::string_view("toggleThumbnails")},
    };
};

using MenuItemSet = QSet<MenuItem>;

// The command the entry performs.
AppAction action(MenuItem item);
// The menu section the entry belongs to.
MenuGroup group(MenuItem item);

} // namespace tarnwick
