#pragma once

#include <QLoggingCategory>

namespace tarnwick {

// Lines of the annotation model, which links QtCore and QtGui only: they go through Qt's log,
// which the application hands on to its own log.
Q_DECLARE_LOGGING_CATEGORY(editorModelLog)

} // namespace tarnwick
