#pragma once

#include <QLoggingCategory>

namespace tarnwick {

// Error lines of the drawing: the application's identifier with the category "editor".
Q_DECLARE_LOGGING_CATEGORY(editorLog)

} // namespace tarnwick
