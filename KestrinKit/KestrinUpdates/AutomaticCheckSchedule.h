#pragma once

#include <QDateTime>

#include <chrono>
#include <optional>

namespace kestrin {

// When the next automatic check is due: a day after the last one.
class AutomaticCheckSchedule {
public:
    AutomaticCheckSchedule() = delete;

    static constexpr std::chrono::hours interval{24};

    // From `now` until the next check: none yet, one a day or more ago, or one dated in
    // the future (the clock was set back) is due at once.
    static std::chrono::milliseconds delay(const std::optional<QDateTime>& lastCheck, const QDateTime& now);
};

} // namespace kestrin
