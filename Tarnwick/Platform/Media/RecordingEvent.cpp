#include "Tarnwick/Platform/Media/RecordingEvent.h"

namespace tarnwick {

QString RecordingEvent::caseName() const
{
    switch (value.index()) {
    case 0:
        return QStringLiteral("microphoneLevel");
    case 1:
        return QStringLiteral("interrupted");
    default:
        return QStringLiteral("started");
    }
}

} // namespace tarnwick
