#pragma once

#include <QByteArray>

#include <optional>

namespace brackwen::testing {

// The first child of process `pid` whose command line holds `argument` (e.g. a helper
// started as "brackwen --read-text"); nothing while none runs.
std::optional<qint64> childWithArgument(qint64 pid, const QByteArray& argument);

} // namespace brackwen::testing
