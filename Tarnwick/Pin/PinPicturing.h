#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QImage>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick {

class CaptureLibrary;

// The picture a pin shows: a capture with its saved edits drawn in. Main thread; the work
// runs in the background.
class PinPicturing {
public:
    virtual ~PinPicturing() = default;

    // Nothing when the picture cannot be decoded or its edits cannot be drawn (the bare
    // picture could show what a redaction hides).
    virtual QCoro::Task<std::optional<QImage>> picture(CaptureItem item) = 0;
};

// The capture library's picture and edit data, drawn by the annotation renderer. Unreadable
// or missing edit data shows the picture as it was captured.
class LibraryPinPictures final : public PinPicturing {
public:
    explicit LibraryPinPictures(CaptureLibrary& library) : m_library(library) { }

    QCoro::Task<std::optional<QImage>> picture(CaptureItem item) override;

private:
    CaptureLibrary& m_library;
};

} // namespace tarnwick
