#pragma once

#include "KestrinKit/AppInfo.h"

#include <QMap>
#include <QString>

#include <optional>

namespace kestrin {

// The facts of the machine and the application that every error report carries. None of
// them holds a user name, a host name or a path. Readers of /sys, /proc and /etc take the
// root folder they read under ("/" in production) so tests can point them at a fixture.
class SystemInfo {
public:
    SystemInfo() = delete;

    using Facts = QMap<QString, QString>;

    // "model", "chip", "ram_gb", "cpu_cores", "macos" (the operating system's name and
    // version), "app_version", "app_path", "free_disk_gb". Any thread.
    static Facts collect();
    static Facts collect(const AppInfo& app, const QString& root, const QString& executablePath);

    // Worked out once per process.
    static QString chip();
    static QString ramGB();

    // DMI product name, or "unknown".
    static QString model(const QString& root);
    // /proc/cpuinfo's first "model name", or "unknown".
    static QString chip(const QString& root);
    // Installed memory in whole GiB: the online memory blocks, else MemTotal; "?" when unknown.
    static QString ramGB(const QString& root);
    // Online processors; "?" when unknown.
    static QString cpuCores(const QString& root);
    // os-release NAME and VERSION (else VERSION_ID), else PRETTY_NAME; "unknown".
    static QString osVersion(const QString& root);
    // "<short version> (<build number>)", "?" for each missing part.
    static QString appVersion(const AppInfo& app);
    // "/usr" for an installed program, else "other"; the path itself is never given.
    static QString appPath(const QString& executablePath);
    // Space available to the user on the home folder's volume in whole 10^9 bytes, or "?".
    static QString freeDiskGB();

    // The text of a small system file under `root` up to its first zero byte or line end,
    // trimmed; none when it cannot be read. An empty file gives the empty text.
    static std::optional<QString> systemValue(const QString& root, const QString& path);
};

} // namespace kestrin
