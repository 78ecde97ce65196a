#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace kestrin {

// Why a feature's plugin could not be had; the feature then reports a failure of its own.
struct PluginError {
    QString description;

    friend bool operator==(const PluginError&, const PluginError&) = default;
};

// How a feature's plugin is found: its module's file name, the extern "C" function of the
// module that returns the feature's interface (a module may serve several), and the
// interface's version, which the interface itself repeats so that a module of another build
// is refused.
struct PluginName {
    const char* fileName;  // "brackwen-media.so"
    const char* entry;     // "brackwen_media_plugin"
    int version;
};

// The code behind FFmpeg, Tesseract, zxing-cpp, libheif and the like stays out of the
// process until a feature first needs it: each family is a shared module of its own, opened
// here. An entry already linked into the process (tests, benchmarks) is used as it is.
//
// A module is opened with every symbol bound at once (a missing library or symbol is an
// error here, not a crash later) and is never unmapped: the objects it made may outlive
// whoever opened it.
class FeaturePlugin {
public:
    // The interface the entry returns: a plain struct of function pointers whose first member
    // is its version.
    using Entry = const void* (*)();

    // The entry of `name`: linked into this process, or else from the first of `folders`
    // that holds the module.
    static std::variant<Entry, PluginError> find(const PluginName& name, const QStringList& folders);

    // Where modules are looked for: beside the executable (the build tree), then where an
    // installed executable's modules lie.
    static QStringList defaultFolders();

    // The interface of type I (with `static constexpr PluginName name`), opened at the first
    // call and the same answer at every later one; a failure is logged once. Thread-safe.
    template <typename I>
    static const std::variant<const I*, PluginError>& shared()
    {
        static const std::variant<const I*, PluginError> opened = logged(open<I>(defaultFolders()));
        return opened;
    }

    template <typename I>
    static std::variant<const I*, PluginError> open(const QStringList& folders)
    {
        const auto found = find(I::name, folders);
        if (const auto* error = std::get_if<PluginError>(&found))
            return *error;
        const auto* plugin = static_cast<const I*>(std::get<Entry>(found)());
        if (!plugin || plugin->version != I::name.version)
            return PluginError{QStringLiteral("%1 is of another build").arg(QLatin1String(I::name.fileName))};
        return plugin;
    }

private:
    static void logFailure(const PluginError& error);

    template <typename Answer>
    static Answer logged(Answer answer)
    {
        if (const auto* error = std::get_if<PluginError>(&answer))
            logFailure(*error);
        return answer;
    }
};

} // namespace kestrin
