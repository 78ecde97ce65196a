#pragma once

#include <functional>

namespace brackwen::testing {

// Checks the condition every 10 ms until it holds; false when the time ran out first. No
// events are processed meanwhile: for what other processes and the X server do.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000);

} // namespace brackwen::testing
