#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// Starts another program on its own, not waiting for it. Main thread.
class ProgramLaunching {
public:
    virtual ~ProgramLaunching() = default;
    // False when it could not be started.
    virtual bool launch(const QString& program, const QStringList& arguments) = 0;
};

} // namespace tarnwick
