#pragma once

#include "Tarnwick/Platform/System/ProgramLaunching.h"

namespace tarnwick {

// Starts the program detached from us, so that it outlives the application.
class LiveProgramLauncher final : public ProgramLaunching {
public:
    bool launch(const QString& program, const QStringList& arguments) override;
};

} // namespace tarnwick
