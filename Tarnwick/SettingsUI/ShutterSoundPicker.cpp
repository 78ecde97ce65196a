/*
 * Builds a menu whose entries are optional capture sounds and ties it to the screenshot settings.
 * The menu reads its state through selection, which folds the on/off flag and the kept sound into
 * one optional, and a pick goes back through choose. The store's screenshotChanged signal is what
 * the binding subscribes to, so the settings remain the one source of what is shown.
 */
#include "Tarnwick/SettingsUI/ShutterSoundPicker.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/SettingsUI/SettingsText.h"

namespace tarnwick {

namespace {

kestrin::ChoiceModel model(SettingsStore& store, SoundPlaying& sound)
{
    // nullopt stands for "No sound" and heads the list, ahead of the enum's cases.
    QList<std::optional<CaptureSound>> options{std::nullopt};
    for (CaptureSound s : allCases<CaptureSound>())
        options.append(s);
    // The functions hold references to the store and the player, so both must outlive the picker.
    kestrin::Binding<std::optional<CaptureSound>> binding{
        [&store] { return ShutterSoundPicker::selection(store); },
        [&store, &sound](const std::optional<CaptureSound>& pick) { ShutterSoundPicker::choose(store, sound, pick); },
        [&store](QObject* receiver, std::function<void()> changed) {
            return QObject::connect(&store, &SettingsStore::screenshotChanged, receiver, std::move(changed));
        },
    };
    return kestrin::ChoiceModel::of<std::optional<CaptureSound>>(binding, options, &ShutterSoundPicker::title);
}

} // namespace

ShutterSoundPicker::ShutterSoundPicker(SettingsStore& store, SoundPlaying& sound, QWidget* parent)
    : kestrin::MenuPicker(model(store, sound), parent)
{
}

void ShutterSoundPicker::choose(SettingsStore& store, SoundPlaying& sound, std::optional<CaptureSound> pick)
{
    if (!pick) {
        store.changeScreenshot([](ScreenshotSettings& s) { s.playSound = false; });
        return;
    }
    store.changeScreenshot([](ScreenshotSettings& s) { s.playSound = true; });
    store.changeScreenshot([&](ScreenshotSettings& s) { s.shutterSound = *pick; });
    // The sound plays after both changes are made, so the settings already hold it by then.
    sound.play(*pick);
}

std::optional<CaptureSound> ShutterSoundPicker::selection(const SettingsStore& store)
{
    const ScreenshotSettings& settings = store.screenshot();
    if (!settings.playSound)
        return std::nullopt;
    return settings.shutterSound;
}

QString ShutterSoundPicker::name(CaptureSound sound)
{
    switch (sound) {
    case CaptureSound::screenCapture:
        // The desktop's own "screen-capture" sound of the sound theme.
        return settingsText("Screen capture (desktop)");
    case CaptureSound::shutter:
        return settingsText("Camera shutter");
    case CaptureSound::grab:
        return settingsText("Grab");
    case CaptureSound::pop:
        return settingsText("Pop");
    case CaptureSound::tink:
        return settingsText("Tink");
    case CaptureSound::glass:
        return settingsText("Glass");
    case CaptureSound::bottle:
        return settingsText("Bottle");
    case CaptureSound::purr:
        return settingsText("Purr");
    }
    // Reached by a value outside the cases above; with no default label, a compiler's switch
    // warnings can point out an enumerator that lacks a name.
    return {};
}

QString ShutterSoundPicker::title(const std::optional<CaptureSound>& pick)
{
    return pick ? name(*pick) : settingsText("No sound");
}

} // namespace tarnwick
