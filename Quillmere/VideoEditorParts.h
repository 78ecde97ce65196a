#pragma once

#include "Tarnwick/VideoEditor/LiveMovieInspector.h"
#include "Tarnwick/VideoEditor/LiveVideoEditing.h"
#include "Tarnwick/VideoEditor/VideoEditorCoordinator.h"

#include <memory>

namespace quillmere {

// The video editor and the live services its windows share, made on the first "Edit Video".
class VideoEditorParts {
public:
    explicit VideoEditorParts(tarnwick::CaptureLibrary& library) : editing(library) { }

    tarnwick::LiveVideoEditing editing;
    tarnwick::LiveMovieInspector inspector;
    std::unique_ptr<tarnwick::VideoEditorCoordinator> coordinator;
};

} // namespace quillmere
