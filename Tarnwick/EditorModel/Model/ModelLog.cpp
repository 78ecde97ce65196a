/*
 * Defines the annotation model's log category, with debug lines off by default.
 */
#include "Tarnwick/EditorModel/Model/ModelLog.h"

namespace tarnwick {

Q_LOGGING_CATEGORY(editorModelLog, "tarnwick.editormodel", QtInfoMsg)

} // namespace tarnwick
