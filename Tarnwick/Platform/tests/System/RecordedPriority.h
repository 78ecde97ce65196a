#pragma once

#include "Tarnwick/Platform/System/HeldPriority.h"

#include <QDBusConnection>

#include <atomic>

namespace tarnwick::testing {

// The current thread's held priority, whose raises and put-backs are only recorded: the
// test's threads keep their levels.
struct RecordedPriority {
    std::atomic<bool> raised{false};
    std::atomic<int> raises{0};
    HeldPriority held{ProcessThreads::current(),
                      ThreadPriority(
                          [this](pid_t, int) {
                              ++raises;
                              raised = true;
                              return std::error_code();
                          },
                          {QDBusConnection(QStringLiteral("none"))}),
                      -100,
                      [this](pid_t, int) {
                          raised = false;
                          return std::error_code();
                      }};
};

} // namespace tarnwick::testing
