#pragma once

#include <QString>

namespace kestrin {

// How often a logged error may become an error report in one launch: `always` up to the
// reporter's per-kind limit, `oncePerLaunch` once, `never` not at all. The error reporter
// names it `ErrorReporter::Policy`; it lives here so that the log can hand it on without
// depending on the reporter.
enum class ReportPolicy {
    always,
    oncePerLaunch,
    never,
};

inline QString caseName(ReportPolicy policy)
{
    switch (policy) {
    case ReportPolicy::always:
        return QStringLiteral("always");
    case ReportPolicy::oncePerLaunch:
        return QStringLiteral("oncePerLaunch");
    case ReportPolicy::never:
        return QStringLiteral("never");
    }
    return {};
}

} // namespace kestrin
