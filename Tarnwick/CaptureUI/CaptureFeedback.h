#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"

#include <QString>

namespace tarnwick {

// The capture flow's failures as warning toasts: a title and a line that says why and
// what became of the picture. Every sentence is true of the capture it is shown for.
// Main thread.
class CaptureFeedback {
public:
    CaptureFeedback() = delete;

    struct Notice {
        QString title;
        QString detail;  // empty: no second line
        bool operator==(const Notice&) const = default;
    };

    // Why storing or saving failed, for the detail line.
    static QString reason(const CaptureError& error);
    // As reason(), but only when the error names the cause (a gone folder, a full disk, no
    // access); empty for a failure that may have another cause than the save folder.
    static QString knownReason(const CaptureError& error);

    // Nothing reached the history; `copied`: the picture is on the clipboard all the same,
    // `saved`: the user's file was written.
    static Notice historyFailure(const CaptureError& error, bool copied, bool saved = false);
    // The capture is in the history but the user's file was not written; `copied`: it is
    // also on the clipboard.
    static Notice saveFailure(const CaptureError& error, bool copied);
    // No picture could be taken.
    static Notice captureFailure(const CaptureError& error);
    // Screen capture is not permitted in this session (no X11 display, or Wayland).
    static Notice permissionFailure();

    static void historyFailed(const CaptureError& error, bool copied, bool saved = false)
    {
        show(historyFailure(error, copied, saved));
    }
    static void saveFailed(const CaptureError& error, bool copied) { show(saveFailure(error, copied)); }
    static void captureFailed(const CaptureError& error) { show(captureFailure(error)); }
    static void permissionMissing() { show(permissionFailure()); }

private:
    static void show(const Notice& notice);
};

} // namespace tarnwick
