/*
 * Names a recording event by the index of its alternative in `value`, so the cases must follow the
 * alternatives' order.
 */
#include "Tarnwick/Platform/Media/RecordingEvent.h"

namespace tarnwick {

QString RecordingEvent::caseName() const
{
    switch (value.index()) {
    case 0:
        return QStringLiteral("microphoneLevel");
    case 1:
        return QStringLiteral("interrupted");
    case 2:
        return QStringLiteral("started");
    default:
        return QStringLiteral("soundUnavailable");
    }
}

} // namespace tarnwick
