#pragma once

#include <QString>

namespace tarnwick {

// A text of the tour in the user's language. Most keys are the English text; the few keys
// that are identifiers have their English text here.
QString tourText(const char* key);

} // namespace tarnwick
