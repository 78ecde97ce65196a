// The Recording pane.
#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SettingsUI/RowControls.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SettingsUI/StoreBinding.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Copies a range with begin() and end() into a QList, converting each element to T. T appears only
// in the result, so it cannot be deduced and the caller must name it, as in listOf<qint64>(...).
template <class T>
QList<T> listOf(const auto& choices)
{
    return QList<T>(choices.begin(), choices.end());
}

// One choice in the microphone menu. The title is for display, and the identifier alone decides
// which device is meant.
struct MicrophoneEntry {
    // Empty means the system default, not an unknown device.
    std::optional<QString> id;
    QString title;
    // Ignores the title, so an entry with id "a" titled "Desk mic" equals one with id "a" titled
    // "Not connected". A device keeps its place as the selection even when its label differs.
    bool operator==(const MicrophoneEntry& other) const { return id == other.id; }
};

} // namespace

// Builds five cards whose controls read and write the recording settings through bindings. The
// choices are fixed lists apart from the microphones, which are looked up during this call. The
// row functions keep a reference to the store, so it must outlive them.
QList<SettingsGroup> SettingsCatalog::recording() const
{
    SettingsStore& store = *m_store;
    using R = RecordingSettings;

    SettingsGroup video{settingsText("Video"), std::nullopt, {}};
    video.rows = {
        SettingsRow::make(settingsText("Format"), settingsText("MP4 opens everywhere; MOV is QuickTime's own"), {},
                          [&store] {
                              // The label function tests for one value and treats the other as the
                              // rest. A third format would need its own label here as well as a
                              // place in the list.
                              return new kestrin::SegmentedPicker(
                                  StoreBinding::recording(store, &R::format), QList<R::FileFormat>{R::FileFormat::mp4, R::FileFormat::mov},
                                  RowControls::titled<R::FileFormat>([](const R::FileFormat& f) {
                                      return f == R::FileFormat::mp4 ? QStringLiteral("MP4") : QStringLiteral("MOV");
                                  }));
                          }),
        SettingsRow::make(settingsText("Codec"), settingsText("HEVC: smaller files, needs a newer player"), {},
                          [&store] {
                              return new kestrin::SegmentedPicker(
                                  StoreBinding::recording(store, &R::codec), QList<R::Codec>{R::Codec::h264, R::Codec::hevc},
                                  RowControls::titled<R::Codec>([](const R::Codec& c) {
                                      return c == R::Codec::h264 ? QStringLiteral("H.264") : QStringLiteral("HEVC");
                                  }));
                          }),
        SettingsRow::make(settingsText("Frame rate"), std::nullopt, {QStringLiteral("fps")},
                          [&store] {
                              // The offered rates come from RecordingSettings, so a new rate is
                              // added there and gets its text from frameRateLabel().
                              return new kestrin::MenuPicker(StoreBinding::recording(store, &R::framesPerSecond),
                                                             listOf<qint64>(R::frameRateChoices),
                                                             RowControls::titled<qint64>([](const qint64& n) { return frameRateLabel(n); }));
                          }),
        SettingsRow::make(settingsText("Quality"), std::nullopt, {},
                          [&store] {
                              return new kestrin::MenuPicker(
                                  StoreBinding::recording(store, &R::quality),
                                  QList<R::Quality>{R::Quality::standard, R::Quality::high, R::Quality::maximum},
                                  RowControls::titled<R::Quality>([](const R::Quality& q) {
                                      // There is no default branch, so a compiler that checks enum
                                      // switches can point out a value added later. The last case
                                      // breaks to the return below, which also gives the function
                                      // a result after the switch.
                                      switch (q) {
                                      case R::Quality::standard:
                                          return settingsText("Standard");
                                      case R::Quality::high:
                                          return settingsText("High");
                                      case R::Quality::maximum:
                                          break;
                                      }
                                      return settingsText("Maximum");
                                  }));
                          }),
        SettingsRow::make(settingsText("Resolution"), settingsText("Largest video height"),
                          {QStringLiteral("4K"), QStringLiteral("1080p")},
                          [&store] {
                              return new kestrin::MenuPicker(StoreBinding::recording(store, &R::maxHeight),
                                                             listOf<qint64>(R::maxHeightChoices),
                                                             RowControls::titled<qint64>([](const qint64& h) { return heightLabel(h); }));
                          }),
    };

    // Built with the rows: a device plugged in or out shows the next time the pane is read.
    QList<MicrophoneEntry> microphones{{std::nullopt, settingsText("System default")}};
    // A supplied device source replaces the real lookup. The result is kept in a local list
    // because it is used twice: for the menu entries and to see whether the stored device is
    // present.
    const QList<tarnwick::Microphones::Device> devices = m_microphones ? m_microphones() : tarnwick::Microphones::all();
    for (const tarnwick::Microphones::Device& device : devices)
        microphones.append({device.id, device.name});
    const std::optional<QString> stored = store.recording().microphoneID;
    // A stored device that is absent now still gets an entry, so the user's choice stays visible.
    // With "c" stored and "a" and "b" connected, the menu holds the default, "a", "b" and a "Not
    // connected" entry carrying "c". An empty stored value needs none, as the first entry stands
    // for it.
    if (stored && std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d.id == *stored; }))
        microphones.append({stored, settingsText("Not connected")});
    // Written by hand because the menu works with whole entries while the settings hold just an
    // optional identifier. Reading looks the entry up, and writing drops the title.
    const kestrin::Binding<MicrophoneEntry> microphone{
        [&store, microphones] {
            // Read again on each call, while the entries are the copy taken when the row was
            // built.
            const std::optional<QString> id = store.recording().microphoneID;
            for (const MicrophoneEntry& entry : microphones) {
                // Two empty optionals compare equal, so no stored identifier finds the "System
                // default" entry.
                if (entry.id == id)
                    return entry;
            }
            // Reached when the stored identifier changed after the entries were collected, for
            // example to a device connected since. The identifier is kept in the result, so
            // reading never turns the choice into the default.
            return MicrophoneEntry{id, settingsText("Not connected")};
        },
        [&store](const MicrophoneEntry& entry) {
            // Choosing "System default" stores an empty optional, which clears any earlier device.
            store.changeRecording([&](RecordingSettings& r) { r.microphoneID = entry.id; });
        },
        [&store](QObject* receiver, std::function<void()> changed) {
            return QObject::connect(&store, &SettingsStore::recordingChanged, receiver, std::move(changed));
        },
    };

    // Made apart from the other rows because madeFrom is filled in before the row is copied into
    // the sound card; later additions would not reach that copy.
    SettingsRow microphoneRow = SettingsRow::make(
        settingsText("Microphone"), std::nullopt, {}, [&store, microphone, microphones] {
            auto* picker = new kestrin::MenuPicker(
                microphone, microphones, RowControls::titled<MicrophoneEntry>([](const MicrophoneEntry& e) { return e.title; }));
            // The choice of device depends on microphone recording being on. The condition reads
            // the store, so it does not matter which control changed that setting.
            RowControls::enableWhile(picker, store, [&store] { return store.recording().recordsMicrophone; });
            return picker;
        });
    // Records the titles and identifiers behind the menu, two strings for each entry, with an
    // empty string for the default's identifier. A device that comes, goes or is renamed changes
    // this list although the row's title stays the same.
    for (const MicrophoneEntry& entry : microphones)
        microphoneRow.madeFrom << entry.title << entry.id.value_or(QString());

    SettingsGroup sound{settingsText("Sound"), std::nullopt, {}};
    sound.rows = {
        SettingsRow::make(settingsText("Record computer sound"), std::nullopt, {QStringLiteral("audio"), QStringLiteral("звук")},
                          [&store] { return RowControls::toggle(StoreBinding::recording(store, &R::recordsSystemAudio)); }),
        SettingsRow::make(settingsText("Record microphone"), settingsText("A separate sound track, in sync with the screen"),
                          {QStringLiteral("mic"), QStringLiteral("микрофон")},
                          [&store] { return RowControls::toggle(StoreBinding::recording(store, &R::recordsMicrophone)); }),
        microphoneRow,
        SettingsRow::make(settingsText("Mono"), settingsText("For voice: one channel, smaller files"), {},
                          [&store] { return RowControls::toggle(StoreBinding::recording(store, &R::mono)); }),
    };

    SettingsGroup whileRecording{settingsText("While recording"), std::nullopt, {}};
    whileRecording.rows = {
        SettingsRow::make(settingsText("Countdown"), std::nullopt, {QStringLiteral("timer"), QStringLiteral("отсчёт")},
                          [&store] {
                              // The choices are stored as numbers of seconds; countdownLabel()
                              // turns each into its menu text.
                              return new kestrin::MenuPicker(StoreBinding::recording(store, &R::countdownSeconds),
                                                             listOf<qint64>(R::countdownChoices),
                                                             RowControls::titled<qint64>([](const qint64& s) { return countdownLabel(s); }));
                          }),
        SettingsRow::make(settingsText("Show cursor"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::recording(store, &R::showsCursor)); }),
        SettingsRow::make(settingsText("Highlight clicks"), settingsText("A circle around the cursor on each click"), {},
                          [&store] { return RowControls::toggle(StoreBinding::recording(store, &R::showsClicks)); }),
        SettingsRow::make(settingsText("Hide desktop icons while recording"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::recording(store, &R::hideDesktopIcons)); }),
    };

    using After = R::AfterRecording;
    SettingsGroup afterRecording{settingsText("After recording"), std::nullopt, {}};
    afterRecording.rows = {
        SettingsRow::make(settingsText("When a recording is done"), settingsText("The video editor trims it and sets the volume"),
                          {QStringLiteral("editor"), QStringLiteral("редактор")},
                          [&store] {
                              return new kestrin::MenuPicker(
                                  StoreBinding::recording(store, &R::afterRecording),
                                  QList<After>{After::openEditor, After::showThumbnail, After::nothing},
                                  RowControls::titled<After>([](const After& a) {
                                      // As with the quality labels, the last value falls out of
                                      // the switch to the return below, so each value of the enum
                                      // has a text.
                                      switch (a) {
                                      case After::openEditor:
                                          return settingsText("Open the video editor");
                                      case After::showThumbnail:
                                          return settingsText("Show the thumbnail");
                                      case After::nothing:
                                          break;
                                      }
                                      return settingsText("Nothing");
                                  }));
                          }),
    };

    using Gif = R::GIFQuality;
    SettingsGroup gif{settingsText("GIF"), std::nullopt, {}};
    gif.rows = {
        SettingsRow::make(settingsText("GIF quality"), settingsText("Export as GIF from the thumbnail or the history"), {},
                          [&store] {
                              // The stored values are low, medium and high, but the labels speak
                              // of size: low is shown as "Small" and high as "Large".
                              return new kestrin::SegmentedPicker(
                                  StoreBinding::recording(store, &R::gifQuality), QList<Gif>{Gif::low, Gif::medium, Gif::high},
                                  RowControls::titled<Gif>([](const Gif& g) {
                                      switch (g) {
                                      case Gif::low:
                                          return settingsText("Small");
                                      case Gif::medium:
                                          return settingsText("Medium");
                                      case Gif::high:
                                          break;
                                      }
                                      return settingsText("Large");
                                  }));
                          }),
    };
    // The list order is the order of the cards; the microphone row sits in the second one.
    return {video, sound, whileRecording, afterRecording, gif};
}

} // namespace tarnwick
