/*
 * Builds the description that the uninstaller works from. Both configure overloads end in
 * configuration, which takes the folders and the application info as arguments and itself
 * registers nothing. The callbacks are stored in the result and run only when the uninstaller
 * calls them.
 */
#include "Tarnwick/Platform/System/BrackwenUninstall.h"

#include "Tarnwick/Platform/PlatformText.h"

#include <QCoreApplication>

namespace tarnwick {

void BrackwenUninstall::configure(Sources sources)
{
    kestrin::Uninstaller::configure(configuration(std::move(sources), AppFolders::current(), kestrin::AppInfo::main()));
}

void BrackwenUninstall::configure(std::function<void()> saveEditors, std::function<bool()> isRecording,
                                  kestrin::ErrorReporter* reporter, kestrin::UserDefaults* defaults)
{
    Sources sources;
    sources.saveEditors = std::move(saveEditors);
    sources.isRecording = std::move(isRecording);
    sources.reporter = reporter;
    sources.defaults = defaults;
    configure(std::move(sources));
}

kestrin::Uninstaller::Configuration BrackwenUninstall::configuration(Sources sources, const AppFolders& folders,
                                                                     const kestrin::AppInfo& info)
{
    kestrin::Uninstaller::Configuration configuration;
    configuration.appName = info.bundleName.isEmpty() ? QStringLiteral("Brackwen") : info.bundleName;
    // The same fallback as in AppLog::subsystem; keep the two equal.
    configuration.bundleID =
        info.bundleIdentifier.isEmpty() ? QStringLiteral("com.fenwold.quillmere") : info.bundleIdentifier;
    // The history's parent: "Recordings in progress" lies beside the history in it.
    configuration.dataFolders = {folders.applicationFolder()};
    configuration.dataDescription = platformText("your capture history and editor projects");
    configuration.keepsNote = platformText("Screenshots and recordings you saved to your folders stay.");
    // The callback is moved into the lambda, which outlives this call. Calling an empty
    // std::function throws, hence the check; the bool argument is not used.
    configuration.prepare = [save = std::move(sources.saveEditors)](bool) {
        if (save)
            save();
    };
    // Asks at each call, so a recording started after launch counts too. Without a callback the
    // answer is nullopt, the same as when nothing is recording.
    configuration.busyReason = [recording = std::move(sources.isRecording)]() -> std::optional<QString> {
        if (recording && recording())
            return busyText();
        return std::nullopt;
    };
    configuration.cacheFolders = {folders.cacheFolder()};
    // These pointers are copied and not owned here; the moves above took only the two callbacks.
    configuration.defaults = sources.defaults;
    configuration.reporter = sources.reporter;
    return configuration;
}

QString BrackwenUninstall::busyText()
{
    return platformText("A screen recording is running. Stop it — then Brackwen can be uninstalled.");
}

} // namespace tarnwick
