#pragma once

#include <QString>

namespace kestrin {

// What the build knows about the application: its identity, version and the addresses
// it talks to. Filled in by CMake; `main()` is the running application's.
struct AppInfo {
    QString bundleIdentifier; // "com.fenwold.quillmere", with ".dev" in debug builds
    QString bundleName;
    QString shortVersion;
    QString buildNumber;
    QString updateFeedURL;
    QString updatePublicKey;
    QString reportDSN; // empty: error reports are never sent and never asked for
    QString sourceDir;
    QString buildDir;
    // Whether update checks run by themselves before the user chose.
    bool updateChecksAutomatically = false;

    static const AppInfo& main();
};

} // namespace kestrin
