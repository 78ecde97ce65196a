/*
 * Defines the drawing's log category, with debug messages off by default.
 */
#include "Tarnwick/EditorModel/Rendering/RenderLog.h"

namespace tarnwick {

Q_LOGGING_CATEGORY(editorLog, "com.fenwold.quillmere.editor", QtInfoMsg)

} // namespace tarnwick
