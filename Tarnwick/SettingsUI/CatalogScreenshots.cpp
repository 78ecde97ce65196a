// The Screenshots and Capturing panes.
#include "Tarnwick/SettingsUI/SettingsCatalog.h"

#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "Tarnwick/Core/Text/FileNameTemplate.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SettingsUI/FolderButtons.h"
#include "Tarnwick/SettingsUI/RowControls.h"
#include "Tarnwick/SettingsUI/SettingsText.h"
#include "Tarnwick/SettingsUI/StoreBinding.h"

#include <QDir>

#include <cmath>
#include <QLineEdit>
#include <QSlider>
#include <QTimeZone>

namespace tarnwick {

namespace {

// The slider works in hundredths: 50 ... 100 for 0.5 ... 1.0.
QWidget* qualitySlider(SettingsStore& store)
{
    // Created without a parent, so whoever asks the row for its control must take ownership.
    auto* slider = new QSlider(Qt::Horizontal);
    // Also limits what can be displayed: a stored quality of 0.3 gives 30, which QSlider moves up
    // to 50.
    slider->setRange(50, 100);
    slider->setFixedWidth(160);
    // Rounds because the product can land just below a whole number: 0.57 * 100 is slightly under
    // 57 in floating point, and plain truncation would show 56.
    const auto show = [slider, &store] {
        // Keeps setValue() from emitting valueChanged, so displaying a stored value, even one the
        // range has moved, does not write it back.
        const QSignalBlocker quiet(slider);
        slider->setValue(int(std::lround(store.screenshot().quality * 100)));
    };
    show();
    QObject::connect(&store, &SettingsStore::screenshotChanged, slider, show);
    QObject::connect(slider, &QSlider::valueChanged, slider, [&store](int value) {
        const double quality = value / 100.0;
        // Half a slider step is the threshold, since doubles are not compared for exact equality
        // here. A stored 0.853 shows as 85 and differs from 0.85 by 0.003, so nothing is written;
        // moving to 86 differs by 0.007 and is stored.
        if (std::abs(store.screenshot().quality - quality) >= 0.005)
            store.changeScreenshot([quality](ScreenshotSettings& s) { s.quality = quality; });
    });
    // PNG is lossless and has no use for this value, so the slider depends on another format being
    // chosen. The stored quality is left as it is meanwhile.
    RowControls::enableWhile(slider, store, [&store] { return store.screenshot().format != ImageFormat::png; });
    return slider;
}

QWidget* templateField(SettingsStore& store)
{
    auto* field = new QLineEdit;
    field->setFixedWidth(240);
    field->setText(store.screenshot().fileNameTemplate);
    // Lists the supported placeholders, separated by spaces, as a reminder while typing.
    field->setToolTip(FileNameTemplate::tokens().join(QLatin1Char(' ')));
    // Every keystroke is stored at once, so the preview under the title follows the typing.
    QObject::connect(field, &QLineEdit::textEdited, field, [&store](const QString& text) {
        store.changeScreenshot([&text](ScreenshotSettings& s) { s.fileNameTemplate = text; });
    });
    // Takes over a template changed elsewhere. It also runs after the field's own edits, since
    // those go through the same store.
    QObject::connect(&store, &SettingsStore::screenshotChanged, field, [field, &store] {
        const QString stored = store.screenshot().fileNameTemplate;
        // After a keystroke the store already holds the field's text, so the field is left alone.
        // Calling setText() anyway would move the cursor to the end and disturb typing in the
        // middle of the template.
        if (field->text() != stored) {
            const QSignalBlocker quiet(field);
            field->setText(stored);
        }
    });
    return field;
}

} // namespace

// Gives a warning when a screenshot would leave no visible result: nothing is shown afterwards,
// nothing is copied and nothing is saved. If one of the three is on, for example copying, the
// result is empty.
std::optional<QString> SettingsCatalog::afterCaptureWarning() const
{
    const ScreenshotSettings& s = m_store->screenshot();
    if (s.afterCapture == AfterCaptureAction::nothing && !s.copyToClipboard && !s.saveToFile)
        return settingsText("Screenshots will only go to history. Turn on copying or saving.");
    return std::nullopt;
}

// Builds three cards. The controls follow the store by themselves, but the warning, the folder
// path and the sample file name are plain text worked out during this call, so showing newer ones
// takes another call.
QList<SettingsGroup> SettingsCatalog::screenshots() const
{
    SettingsStore& store = *m_store;
    const ScreenshotSettings& now = store.screenshot();
    using After = AfterCaptureAction;

    // The warning takes the footer's place, and an empty result means the card has no footer.
    SettingsGroup after{settingsText("After capture"), afterCaptureWarning(), {}};
    after.rows = {
        SettingsRow::make(settingsText("Show"), settingsText("What appears right after a screenshot"),
                          {settingsText("Thumbnail"), settingsText("Editor")},
                          [&store] {
                              return new kestrin::SegmentedPicker(
                                  StoreBinding::screenshot(store, &ScreenshotSettings::afterCapture),
                                  QList<After>{After::showThumbnail, After::openEditor, After::nothing},
                                  RowControls::titled<After>([](const After& a) {
                                      // Maps each stored action to its segment text; the last one
                                      // leaves the switch and gets the return below.
                                      switch (a) {
                                      case After::showThumbnail:
                                          return settingsText("Thumbnail");
                                      case After::openEditor:
                                          return settingsText("Editor");
                                      case After::nothing:
                                          break;
                                      }
                                      return settingsText("Nothing");
                                  }));
                          }),
        SettingsRow::make(settingsText("Drawing style"),
                          settingsText("For every tool at once; resets the style chosen for single tools"),
                          {QStringLiteral("pencil"), QStringLiteral("карандаш"), QStringLiteral("style"),
                           QStringLiteral("стиль")},
                          [&store] {
                              return new kestrin::SegmentedPicker(
                                  StoreBinding::screenshot(store, &ScreenshotSettings::drawingStyle),
                                  QList<DrawingStyle>{DrawingStyle::classic, DrawingStyle::pencil},
                                  RowControls::titled<DrawingStyle>([](const DrawingStyle& d) {
                                      return d == DrawingStyle::classic ? settingsText("Classic") : settingsText("Pencil");
                                  }));
                          }),
        SettingsRow::make(settingsText("Esc closes the editor"),
                          settingsText("When there is no crop, selection or text to cancel. Marks are kept"),
                          {QStringLiteral("Esc"), QStringLiteral("Escape"), QStringLiteral("editor"),
                           QStringLiteral("редактор")},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::escapeClosesEditor)); }),
        SettingsRow::make(settingsText("Copy to clipboard"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::copyToClipboard)); }),
        SettingsRow::make(settingsText("Save every screenshot automatically"),
                          settingsText("To the folder below. Off: only in history; save from the thumbnail or editor"), {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::saveToFile)); }),
        SettingsRow::make(settingsText("Ask for the file name"),
                          settingsText("When a screenshot is saved, choose its name and folder"),
                          {QStringLiteral("name"), QStringLiteral("имя")},
                          [&store] {
                              // Held in a variable because the toggle is needed twice: to tie it
                              // to a condition and to return it. Asking for a name makes sense
                              // only while screenshots are saved to a file, so that setting
                              // controls it.
                              QWidget* toggle =
                                  RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::askFileName));
                              RowControls::enableWhile(toggle, store, [&store] { return store.screenshot().saveToFile; });
                              return toggle;
                          }),
    };

    // Example values for the file name preview. The template is rendered with them below, and the
    // result becomes the hint under the "File name" title.
    FileNameTemplate::Context sample;
    // A supplied clock takes the place of the current time, which lets a caller get the same
    // preview on each run.
    sample.date = m_now ? m_now() : QDateTime::currentDateTime();
    sample.timeZone = QTimeZone::systemTimeZone();
    // Samples of a window on this desktop.
    sample.appName = QStringLiteral("Firefox");
    sample.windowTitle = QStringLiteral("Mozilla");
    sample.counter = 1;
    const QStringList formats{QStringLiteral("PNG"), QStringLiteral("JPG"), QStringLiteral("HEIC")};
    SettingsGroup saving{settingsText("Saving"), std::nullopt, {}};
    saving.rows = {
        SettingsRow::make(settingsText("Folder"), QDir::toNativeSeparators(store.saveFolder()), {},
                          [&store] { return new FolderButtons(store); }),
        SettingsRow::make(settingsText("Format"), std::nullopt, formats,
                          [&store] {
                              // The labels are the formats' raw values in capitals, so a format
                              // added to this list needs no separate text.
                              return new kestrin::MenuPicker(
                                  StoreBinding::screenshot(store, &ScreenshotSettings::format),
                                  QList<ImageFormat>{ImageFormat::png, ImageFormat::jpeg, ImageFormat::heic, ImageFormat::avif},
                                  RowControls::titled<ImageFormat>([](const ImageFormat& f) { return rawValue(f).toUpper(); }));
                          }),
        SettingsRow::make(settingsText("Quality"), settingsText("For JPG, HEIC and AVIF"), {},
                          [&store] { return qualitySlider(store); }),
        SettingsRow::make(settingsText("File name"), FileNameTemplate::render(now.fileNameTemplate, sample),
                          FileNameTemplate::tokens(), [&store] { return templateField(store); }),
    };

    SettingsGroup retina{settingsText("HiDPI and color"), std::nullopt, {}};
    retina.rows = {
        SettingsRow::make(settingsText("Scale HiDPI to 1x"), settingsText("Half the pixels, same look on regular screens"),
                          {QStringLiteral("Retina"), QStringLiteral("HiDPI")},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::scaleRetinaTo1x)); }),
        SettingsRow::make(settingsText("Add @2x to file names"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::addRetinaSuffix)); }),
        SettingsRow::make(settingsText("Convert to sRGB"), settingsText("Colors look the same on every device"), {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::convertToSRGB)); }),
    };
    return {after, saving, retina};
}

// Builds the cards for selecting an area and for the captured image. Its controls use the same
// screenshot settings as screenshots(), so both pages work on one stored object.
QList<SettingsGroup> SettingsCatalog::capture() const
{
    SettingsStore& store = *m_store;
    SettingsGroup area{settingsText("Area selection"), std::nullopt, {}};
    area.rows = {
        SettingsRow::make(settingsText("Crosshair"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::showCrosshair)); }),
        SettingsRow::make(settingsText("Magnifier"), settingsText("Enlarged pixels and color under the cursor"), {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::showMagnifier)); }),
    };
    // No notch row: screens here have no camera cut-out to hide.
    QList<qint64> timers(ScreenshotSettings::timerChoices.begin(), ScreenshotSettings::timerChoices.end());
    SettingsGroup image{settingsText("Image"), std::nullopt, {}};
    image.rows = {
        SettingsRow::make(settingsText("Show cursor"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::showCursor)); }),
        SettingsRow::make(settingsText("Window shadow"), std::nullopt, {},
                          [&store] { return RowControls::toggle(StoreBinding::screenshot(store, &ScreenshotSettings::windowShadow)); }),
        SettingsRow::make(settingsText("Self-timer"), std::nullopt, {QStringLiteral("timer"), QStringLiteral("таймер")},
                          [&store, timers] {
                              // The list of times is captured by value because the local one ends
                              // with this call, while the control may be made much later. The
                              // binding holds plain seconds, and timerLabel() makes the text.
                              return new kestrin::MenuPicker(StoreBinding::screenshot(store, &ScreenshotSettings::timerSeconds),
                                                             timers, RowControls::titled<qint64>([](const qint64& s) { return timerLabel(s); }));
                          }),
    };
    return {area, image};
}

} // namespace tarnwick
