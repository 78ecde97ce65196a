#pragma once

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"

#include "FakeKeyGrabber.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace tarnwick {

// Readable failure messages.
inline void PrintTo(const Shortcut& shortcut, std::ostream* out)
{
    *out << '"' << shortcut.portableText().toStdString() << '"';
}

inline void PrintTo(const ShortcutName& name, std::ostream* out)
{
    *out << name.key.data();
}

inline void PrintTo(const AppAction& action, std::ostream* out)
{
    *out << action.caseName().toStdString();
    if (const auto* capture = action.as<AppAction::Capture>())
        *out << '(' << rawText(capture->mode) << ", " << rawText(capture->then) << ')';
}

} // namespace tarnwick

namespace tarnwick::testing {

// A defaults file of its own that can be opened again, as the next launch would.
class DefaultsFile {
public:
    DefaultsFile() { m_defaults = std::make_unique<kestrin::UserDefaults>(path()); }

    QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }
    kestrin::UserDefaults& defaults() { return *m_defaults; }
    // Writes what is pending, then reads the file into a new store.
    kestrin::UserDefaults& relaunch()
    {
        m_defaults->flush();
        m_defaults.reset();
        m_defaults = std::make_unique<kestrin::UserDefaults>(path());
        return *m_defaults;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kestrin::UserDefaults> m_defaults;
};

inline QString logFileText()
{
    kestrin::Log::flush();
    QFile file(kestrin::Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A registry over a fake grabber and a defaults file of its own that survives a relaunch.
class RegistryTest : public ::testing::Test {
protected:
    HotkeyRegistry& registry() { return *m_registry; }
    kestrin::UserDefaults& defaults() { return m_file.defaults(); }
    // A new store and registry on the same file, as at the next launch.
    void relaunch()
    {
        m_registry.reset();
        m_file.relaunch();
        m_registry = std::make_unique<HotkeyRegistry>(m_file.defaults(), grabber);
    }

    FakeKeyGrabber grabber;

private:
    DefaultsFile m_file;
    std::unique_ptr<HotkeyRegistry> m_registry = std::make_unique<HotkeyRegistry>(m_file.defaults(), grabber);
};

} // namespace tarnwick::testing
