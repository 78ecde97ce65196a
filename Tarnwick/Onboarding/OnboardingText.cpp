/*
 * Looks a tour text up in the application's translations and falls back to English. A key that is
 * itself English is its own fallback; an identifier key goes through the table below.
 */
#include "Tarnwick/Onboarding/OnboardingText.h"

#include <QCoreApplication>

#include <cstring>

namespace tarnwick {

namespace {

struct Identified {
    const char* key;
    const char* english;
};

constexpr Identified identified[] = {
    {"permission.explanation",
     "Brackwen needs to see the screen to capture it. On this desktop that is allowed from the start; "
     "where the system asks, allow it once and relaunch."},
    {"permission.monthly", "Some systems ask again from time to time; the tour then shows up once more."},
    {"first.tips",
     "Drag to select an area; Space picks a window instead, Escape cancels. Every capture is kept in the "
     "History, and the tray menu holds every other kind of capture."},
};

} // namespace

QString tourText(const char* key)
{
    // translate() hands back the key itself when it finds no translation, so an unchanged result
    // counts as none.
    const QString translated = QCoreApplication::translate("Tarnwick_Onboarding", key);
    if (translated != QLatin1String(key))
        return translated;
    // For "first.tips" without a translation of its own, the English text is looked up in turn,
    // which yields either its translation or the English.
    for (const Identified& entry : identified)
        if (std::strcmp(entry.key, key) == 0)
            return QCoreApplication::translate("Tarnwick_Onboarding", entry.english);
    return translated;
}

} // namespace tarnwick
