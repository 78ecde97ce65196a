#pragma once

#include <QObject>

namespace tarnwick {

// Tells that the sound server's inputs changed. Emitted on the sound server's thread: the
// listeners' slots run queued on their own threads.
class MicrophoneWatch : public QObject {
    Q_OBJECT

signals:
    void changed();
};

} // namespace tarnwick
