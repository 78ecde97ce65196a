#pragma once

#include <QString>

namespace tarnwick {

class AppAction;

// The one source of the words every menu and settings row shows for an action. Looked up
// at each call in the module's translations (context "Tarnwick_SharedUI"; the English
// text is the key and the fallback), so a change of language shows at the next call.
namespace ActionTitles {

QString title(const AppAction& action);
// The status menu's overflow submenu.
QString moreMenu();

} // namespace ActionTitles

} // namespace tarnwick
