#pragma once

#include "Tarnwick/Core/RawEnum.h"

namespace tarnwick {

// The area a log line belongs to; its raw text is put in square brackets ahead of the
// message.
enum class LogCategory {
    app,
    permissions,
    settings,
    capture,
    overlay,
    perf,
    editor,
    ocr,
    quickAccess,
    pin,
};

template <>
struct EnumTraits<LogCategory> {
    static constexpr std::array cases{
        std::pair{LogCategory::app, std::string_view("app")},
        std::pair{LogCategory::permissions, std::string_view("permissions")},
        std::pair{LogCategory::settings, std::string_view("settings")},
        std::pair{LogCategory::capture, std::string_view("capture")},
        std::pair{LogCategory::overlay, std::string_view("overlay")},
        std::pair{LogCategory::perf, std::string_view("perf")},
        std::pair{LogCategory::editor, std::string_view("editor")},
        std::pair{LogCategory::ocr, std::string_view("ocr")},
        std::pair{LogCategory::quickAccess, std::string_view("quickAccess")},
        std::pair{LogCategory::pin, std::string_view("pin")},
    };
};

} // namespace tarnwick
